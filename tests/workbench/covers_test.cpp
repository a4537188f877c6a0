// Covers set, read back, replaced and removed through each row that carries pictures, with mutagen
// reading every picture and ffmpeg decoding the audio before and after.
#include "core/covers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "formats/common/imageheader.h"
#include "sampleregistry.h"
#include "testfiles.h"

namespace {

// Debian's python3 has mutagen; the python3 first on the PATH may not.

// "back PATH IMAGE" adds a back cover as another tagger would; "list PATH" prints one line per
// picture: type, MIME type, data size and MD5, sorted.
const char* const mutagenScript = R"py(
import hashlib, sys
import base64, struct
import mutagen
from mutagen.apev2 import APEv2, APEValue, BINARY
from mutagen.asf import ASF, ASFByteArrayAttribute
from mutagen.flac import Picture
from mutagen.oggvorbis import OggVorbis
from mutagen.oggopus import OggOpus
from mutagen.oggspeex import OggSpeex
from mutagen.flac import FLAC
from mutagen.id3 import ID3, APIC
from mutagen.mp4 import MP4, MP4Cover

def wide(text):
    return (text + "\0").encode("utf-16-le")

def wm_picture(value):
    kind, size = value[0], struct.unpack("<I", value[1:5])[0]
    ends = [i for i in range(5, len(value) - 1, 2) if value[i:i + 2] == b"\0\0"]
    mime_end = ends[0]
    description_end = [e for e in ends if e > mime_end][0]
    return kind, value[5:mime_end].decode("utf-16-le"), value[description_end + 2:description_end + 2 + size]

# Files whose ID3v2 tag lies in a chunk of their container.
CHUNKED = (".wav", ".aif", ".aiff", ".aifc", ".dsf")
OGG_KINDS = {".ogg": OggVorbis, ".opus": OggOpus, ".spx": OggSpeex}
APE_TAGGED = (".ape", ".wv", ".mpc")
ID3_TAGGED = (".mp3", ".tta")

command, path = sys.argv[1], sys.argv[2]
extension = "." + path.rsplit(".", 1)[1]
if command == "back":
    data = open(sys.argv[3], "rb").read()
    if path.endswith(ID3_TAGGED):
        tags = ID3()
        tags.add(APIC(encoding=3, mime="image/png", type=4, desc="back", data=data))
        tags.save(path, v2_version=3)
    elif path.endswith(".wma"):
        tags = ASF(path)
        tags["WM/Picture"] = [ASFByteArrayAttribute(bytes([4]) + struct.pack("<I", len(data)) + wide("image/png") +
                                                    wide("back") + data)]
        tags.save()
    elif path.endswith(APE_TAGGED):
        tags = APEv2()
        tags["Title"] = "Song"
        tags["Cover Art (Back)"] = APEValue(b"back.png\0" + data, BINARY)
        tags.save(path)
    elif extension in OGG_KINDS:
        tags = OGG_KINDS[extension](path)
        picture = Picture()
        picture.type, picture.mime, picture.desc, picture.data = 4, "image/png", "back", data
        tags["metadata_block_picture"] = [base64.b64encode(picture.write()).decode()]
        tags.save()
    elif path.endswith(".flac"):
        tags = FLAC(path)
        picture = Picture()
        picture.type, picture.mime, picture.desc, picture.data = 4, "image/png", "back", data
        tags.add_picture(picture)
        tags.save()
    elif path.endswith(CHUNKED):
        song = mutagen.File(path)
        if song.tags is None:
            song.add_tags()
        song.tags.add(APIC(encoding=3, mime="image/png", type=4, desc="back", data=data))
        song.save(v2_version=3)
elif command == "covers":
    tags = MP4(path)
    tags["covr"] = [MP4Cover(open(image, "rb").read(), MP4Cover.FORMAT_PNG) for image in sys.argv[3:]]
    tags.save()
elif command == "list":
    pictures = []
    if path.endswith(ID3_TAGGED):
        try:
            pictures = [(p.type, p.mime, p.data) for p in ID3(path).getall("APIC")]
        except mutagen.id3.ID3NoHeaderError:
            pass
    elif path.endswith(CHUNKED):
        pictures = [(p.type, p.mime, p.data) for p in (mutagen.File(path).tags or ID3()).getall("APIC")]
    elif path.endswith(APE_TAGGED):
        for key, value in APEv2(path).items():
            if key.lower().startswith("cover art ("):
                data = value.value.split(b"\0", 1)[1]
                kind = {"cover art (front)": 3, "cover art (back)": 4}.get(key.lower(), 0)
                mime = "image/png" if data.startswith(b"\x89PNG") else "image/jpeg"
                pictures.append((kind, mime, data))
    elif extension in OGG_KINDS:
        blocks = [Picture(base64.b64decode(value)) for value in OGG_KINDS[extension](path).get("metadata_block_picture", [])]
        pictures = [(p.type, p.mime, p.data) for p in blocks]
    elif path.endswith(".flac"):
        pictures = [(p.type, p.mime, p.data) for p in FLAC(path).pictures]
    elif path.endswith(".wma"):
        pictures = [wm_picture(bytes(value.value)) for value in ASF(path).get("WM/Picture", [])]
    elif path.endswith(".m4a"):
        # MP4 pictures have no types: their place in the file stands in the type's column.
        for place, cover in enumerate(MP4(path).get("covr", [])):
            mime = "image/png" if cover.imageformat == MP4Cover.FORMAT_PNG else "image/jpeg"
            pictures.append((place, mime, bytes(cover)))
    for kind, mime, data in sorted(pictures):
        print(int(kind), mime, len(data), hashlib.md5(data).hexdigest())
)py";

// Every row that carries covers, its files made by ffmpeg as the sample registry says.
class CoverRows : public ::testing::TestWithParam<const RowDeclaration*> {
protected:
  // Must stay declared before script, whose initializer already asks the folder for a path;
  // members are initialized in declaration order.
  TempFolder folder;
  std::string script = folder.file("pictures.py");
  const RowSamples* samples = nullptr;

  // A skip or a failed assertion here keeps the test body from running, so the bodies may use
  // samples without checking it for null.
  void SetUp() override {
    if (!GetParam()->carriesPictures) GTEST_SKIP() << "the row carries no covers";
    if (!haveMutagen()) GTEST_SKIP() << "mutagen (python3-mutagen) missing";
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    samples = registeredSamples(*GetParam());
    // A row needs one of two sources for its song: ffmpeg output options or a function that builds
    // the bytes. encodedSong picks between them.
    ASSERT_TRUE(samples && (!samples->ffmpegOutput.empty() || samples->builtSong))
        << "the sample registry names no ffmpeg options for the row " << GetParam()->settingsKey;
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python is started.
    std::ofstream(script) << mutagenScript;
  }

  // The extension includes its dot: it is appended straight to "song" and compared with ".flac".
  std::string extension() const { return GetParam()->extensions.front(); }

  // A one-second file of the row made by ffmpeg.
  std::string encodedSong() {
    const std::string path = folder.file("song" + extension());
    // A built song takes precedence over ffmpeg options and is written as it is, without an
    // encoder.
    if (samples->builtSong) {
      writeBytes(path, samples->builtSong());
      return path;
    }
    std::vector<std::string> encode = {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=1"};
    encode.insert(encode.end(), samples->ffmpegOutput.begin(), samples->ffmpegOutput.end());
    encode.push_back(path);
    run(encode);
    return path;
  }

  // A failing program is recorded with EXPECT, so the test goes on with whatever output there was.
  // The failure message reads argv[1], so a command needs at least one argument.
  std::string run(const std::vector<std::string>& argv) {
    std::string output;
    EXPECT_EQ(runProgram(argv, &output), 0) << argv[0] << " " << argv[1];
    return output;
  }

  // An image of the given size and kind made by ffmpeg.
  Bytes image(const std::string& name, const std::string& size) {
    const std::string path = folder.file(name);
    run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + size, "-frames:v", "1", path});
    return readBytes(path);
  }

  // Only audio streams are mapped, because ffmpeg presents embedded covers as video streams. The
  // digest is of decoded samples, so it stays the same when tags grow or move the audio within the
  // file.
  std::string audioDigest(const std::string& path) {
    return run({"ffmpeg", "-loglevel", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"});
  }

  std::string pictures(const std::string& path) { return run({mutagenPython, script, "list", path}); }

  // Builds the line that the script's "list" command prints for one picture, so expected listings
  // can be joined from these. A back cover of 900 bytes gives "4 image/png 900 ", then its MD5 and
  // a newline.
  static std::string line(int type, const std::string& mime, const Bytes& data) {
    const std::string md5 = [&] {
      TempFolder scratch;
      writeBytes(scratch.file("data"), data);
      std::string out;
      runProgram({"md5sum", scratch.file("data")}, &out);
      // md5sum prints the 32 hex digits first and the file name after them.
      return out.substr(0, 32);
    }();
    return std::to_string(type) + " " + mime + " " + std::to_string(data.size()) + " " + md5 + "\n";
  }
};

// Walks one file through a whole life: a foreign back cover, a JPEG front cover added, a larger
// PNG in its place, then two removals. Each step builds on the file the last one left, so their
// order matters.
TEST_P(CoverRows, SetReadReplaceRemoveKeepingOtherPicturesAndTheAudio) {
  if (samples->untypedPictures) GTEST_SKIP() << "its pictures carry no type (UntypedCoverRows)";
  const std::string path = encodedSong();
  const Bytes encoded = readBytes(path);
  const Bytes back = image("back.png", "64x48");
  writeBytes(folder.file("back.png"), back);
  run({mutagenPython, script, "back", path, folder.file("back.png")});
  const std::string audio = audioDigest(path);
  const std::string backLine = line(4, "image/png", back);
  // Proves that mutagen stored the back cover alone; without this the later listings would say
  // nothing about keeping it.
  ASSERT_EQ(pictures(path), backLine);

  // A file with only a back cover shows it, and "Remove Cover" would take that one.
  const std::optional<Picture> shownBack = readFrontCover(path);
  ASSERT_TRUE(shownBack);
  EXPECT_EQ(shownBack->type, 4);
  EXPECT_EQ(shownBack->data, back);

  // The result holds either a picture or a refusal text, so the picture must be checked before it
  // is dereferenced.
  const CoverImage jpeg = frontCoverFromImage(image("front.jpg", "500x400"));
  ASSERT_TRUE(jpeg.picture) << jpeg.refusal;
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::SetFront, *jpeg.picture}));
  std::optional<Picture> front = readFrontCover(path);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->data, jpeg.picture->data);
  EXPECT_EQ(front->type, PictureFrontCover);
  EXPECT_EQ(front->mimeType, "image/jpeg");
  EXPECT_EQ(front->width, 500u);
  EXPECT_EQ(front->height, 400u);
  // The script sorts by type, so the front cover (3) is listed before the back cover (4) wherever
  // the row placed it in the file.
  EXPECT_EQ(pictures(path), line(3, "image/jpeg", jpeg.picture->data) + backLine);
  // metaflac reads FLAC picture blocks independently of mutagen; it is an extra check, left out
  // when the program is missing.
  if (extension() == ".flac" && haveProgram("metaflac")) {
    const std::string blocks = run({"metaflac", "--list", "--block-type=PICTURE", path});
    EXPECT_NE(blocks.find("type: 3 (Cover (front))"), std::string::npos) << blocks;
    EXPECT_NE(blocks.find("type: 4 (Cover (back))"), std::string::npos) << blocks;
  }

  // 500 KB: past the 64 KiB an ASF extended content value holds, and far past the ID3v2 padding.
  Bytes largePng = image("front.png", "300x300");
  // Filler bytes go behind the image's own data, so its header still reads as a 300x300 PNG while
  // the size reaches 512000 bytes. frontCoverFromImage has to accept such trailing bytes, which
  // the next assertion checks.
  largePng.resize(500 * 1024, 0x5A);
  const CoverImage png = frontCoverFromImage(largePng);
  ASSERT_TRUE(png.picture) << png.refusal;
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::SetFront, *png.picture}));
  front = readFrontCover(path);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->data, png.picture->data);
  // Exactly one front cover line shows that the PNG replaced the JPEG instead of joining it, and
  // that the MIME type changed with the data.
  EXPECT_EQ(pictures(path), line(3, "image/png", png.picture->data) + backLine);

  // Removal takes the picture readFrontCover would show, so the front cover goes first. The action
  // carries no picture, hence the empty braces.
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  EXPECT_EQ(pictures(path), backLine);
  // The same edit now removes the back cover, since it has become the one shown.
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  EXPECT_EQ(pictures(path), "");
  EXPECT_FALSE(readFrontCover(path));
  // A stand-in's tag follows the audio bytes, which stay as encoded; else the decoded audio is compared.
  if (samples->ffmpegStandIn) {
    const Bytes now = readBytes(path);
    // std::equal below reads as many bytes from the new file as the encoded one had, so a shorter
    // file must stop the test here.
    ASSERT_GE(now.size(), encoded.size());
    EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), now.begin()));
  } else {
    // The baseline was taken after mutagen's tagging, so a difference can only come from the cover
    // edits.
    EXPECT_EQ(audioDigest(path), audio);
  }
}

// Every declared row gets an instance. Those without covers skip in SetUp, and those with untyped
// pictures skip at the top of the test.
INSTANTIATE_TEST_SUITE_P(Rows, CoverRows, ::testing::ValuesIn(declaredRows()), rowTestName);

// Rows whose pictures carry no type: the first is the cover, which an edit replaces or removes;
// the pictures behind it stay.
using UntypedCoverRows = CoverRows;

TEST_P(UntypedCoverRows, TheFirstPictureIsTheCoverAndTheOthersStay) {
  if (!samples->untypedPictures) GTEST_SKIP() << "its pictures carry types (CoverRows)";
  const std::string path = encodedSong();
  const Bytes first = image("first.png", "64x48");
  const Bytes second = image("second.png", "32x24");
  // The script's "covers" command labels each image as PNG, so both files given to it must be
  // PNGs.
  run({mutagenPython, script, "covers", path, folder.file("first.png"), folder.file("second.png")});
  const std::string audio = audioDigest(path);
  // For these rows the number is the picture's place in the file, not its type, so sorting keeps
  // file order and the listing also checks positions.
  ASSERT_EQ(pictures(path), line(0, "image/png", first) + line(1, "image/png", second));
  std::optional<Picture> shown = readFrontCover(path);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->data, first);
  // The file stores no type, yet the reader reports the first picture as a front cover.
  EXPECT_EQ(shown->type, PictureFrontCover);
  EXPECT_EQ(shown->width, 64u);

  const CoverImage jpeg = frontCoverFromImage(image("front.jpg", "500x400"));
  ASSERT_TRUE(jpeg.picture) << jpeg.refusal;
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::SetFront, *jpeg.picture}));
  shown = readFrontCover(path);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->data, jpeg.picture->data);
  EXPECT_EQ(shown->mimeType, "image/jpeg");
  // The new cover must take over place 0. Had it been appended, the second picture would have
  // moved to 0 and the JPEG would be listed last.
  EXPECT_EQ(pictures(path), line(0, "image/jpeg", jpeg.picture->data) + line(1, "image/png", second));

  Bytes largePng = image("large.png", "300x300");
  // Filled up to 512000 bytes as in the typed test, so the picture data grows far beyond what the
  // file held before.
  largePng.resize(500 * 1024, 0x5A);
  const CoverImage png = frontCoverFromImage(largePng);
  ASSERT_TRUE(png.picture) << png.refusal;
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::SetFront, *png.picture}));
  EXPECT_EQ(pictures(path), line(0, "image/png", png.picture->data) + line(1, "image/png", second));

  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  // With the cover gone the second picture moves up from place 1 to 0, which makes it the cover
  // that the next removal takes.
  EXPECT_EQ(pictures(path), line(0, "image/png", second));
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  EXPECT_EQ(pictures(path), "");
  EXPECT_FALSE(readFrontCover(path));
  EXPECT_EQ(audioDigest(path), audio);
}

// The same rows run through both suites, but their opening checks of untypedPictures are
// opposites, so a row with covers runs in full in just one of them.
INSTANTIATE_TEST_SUITE_P(Rows, UntypedCoverRows, ::testing::ValuesIn(declaredRows()), rowTestName);

// Needs neither ffmpeg nor mutagen, so refusal is still tested where the parameterized suites
// skip.
TEST(CoverRowTable, RowsWithoutCoversRefuseTheEdit) {
  TempFolder folder;
  const std::string path = folder.file("song.mid");
  writeBytes(path, toBytes("RIFF"));
  EXPECT_FALSE(rowHasCovers(path));
  EXPECT_FALSE(readFrontCover(path));
  EXPECT_FALSE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  // A refused edit must not have written anything.
  EXPECT_EQ(readBytes(path), toBytes("RIFF"));
  // No such file is created here: the answer comes from the name alone, and the extension's letter
  // case does not matter.
  EXPECT_TRUE(rowHasCovers("SONG.MP3"));
}

}  // namespace
