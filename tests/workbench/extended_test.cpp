// The fields beyond the eight through each row that declares them: read from files another tagger
// (mutagen) wrote, saved, read back, with every other field, frame and picture kept, and mutagen
// reading what was written.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "sampleregistry.h"
#include "testfiles.h"
#include "core/dispatch.h"
#include "core/panelview.h"

namespace {

// Debian's python3 has mutagen; the python3 first on the PATH may not.

// "tag PATH PNG" writes the four (names in odd letter case where the format ignores case), a title,
// a track of 3 (of 12 where the format has a place for it), a field of another name and a picture;
// "dump PATH" prints what mutagen reads of them, and for Ogg the comment names in order.
const char* const mutagenScript = R"py(
import base64, struct, sys
import mutagen
from mutagen.apev2 import APEv2, APEValue, BINARY
from mutagen.asf import ASF, ASFByteArrayAttribute
from mutagen.flac import Picture
from mutagen.id3 import ID3, APIC, TIT2, TPE2, TPOS, TCOM, TRCK, TXXX
from mutagen.oggvorbis import OggVorbis

command, path = sys.argv[1], sys.argv[2]
kind = path.rsplit(".", 1)[1]
# Files whose ID3v2 tag lies in a chunk of their container.
chunked = kind in ("wav", "aif", "aiff", "aifc", "dsf")
if command == "tag":
    png = open(sys.argv[3], "rb").read()
    if kind == "mp3" or chunked:
        song = mutagen.File(path) if chunked else None
        if chunked and song.tags is None:
            song.add_tags()
        tags = song.tags if chunked else ID3()
        for frame in [TIT2(encoding=3, text="Song"), TPE2(encoding=3, text="Band A"), TPOS(encoding=3, text="1/2"),
                      TCOM(encoding=3, text="Composer C"), TRCK(encoding=3, text="3/12"),
                      TXXX(encoding=3, desc="MOOD", text="calm"),
                      APIC(encoding=3, mime="image/png", type=3, desc="front", data=png)]:
            tags.add(frame)
        if chunked:
            song.save(v2_version=4)
        else:
            tags.save(path, v2_version=4)
    elif kind == "ogg":
        tags = OggVorbis(path)
        picture = Picture()
        picture.type, picture.mime, picture.data = 3, "image/png", png
        del tags.tags[:]
        for key, value in [("title", "Song"), ("albumartist", "Band A"), ("mood", "calm"), ("DiscNumber", "1/2"),
                           ("composer", "Composer C"), ("tracknumber", "3"), ("tracktotal", "12"),
                           ("metadata_block_picture", base64.b64encode(picture.write()).decode())]:
            tags.tags.append((key, value))
        tags.save()
    elif kind == "ape":
        tags = APEv2()
        tags["Title"] = "Song"
        tags["ALBUM ARTIST"] = "Band A"
        tags["disc"] = "1/2"
        tags["Composer"] = "Composer C"
        tags["Track"] = "3/12"
        tags["Mood"] = "calm"
        tags["Cover Art (Front)"] = APEValue(b"front.png\0" + png, BINARY)
        tags.save(path)
    elif kind == "wma":
        tags = ASF(path)
        tags["Title"] = ["Song"]
        tags["WM/AlbumArtist"] = ["Band A"]
        tags["WM/PartOfSet"] = ["1/2"]
        tags["WM/Composer"] = ["Composer C"]
        tags["WM/TrackNumber"] = ["3"]
        tags["WM/Mood"] = ["calm"]
        wide = lambda text: (text + "\0").encode("utf-16-le")
        tags["WM/Picture"] = [ASFByteArrayAttribute(bytes([3]) + struct.pack("<I", len(png)) + wide("image/png") +
                                                    wide("front") + png)]
        tags.save()
elif command == "dump":
    fields = {}
    if kind == "mp3" or chunked:
        tags = mutagen.File(path).tags if chunked else ID3(path)
        get = lambda frame: str(tags[frame].text[0]) if frame in tags else ""
        fields = {"title": get("TIT2"), "albumartist": get("TPE2"), "disc": get("TPOS"), "composer": get("TCOM"),
                  "track": get("TRCK"), "mood": get("TXXX:MOOD"), "pictures": len(tags.getall("APIC"))}
    elif kind == "ogg":
        tags = OggVorbis(path).tags
        get = lambda key: tags[key][0] if key in tags else ""
        fields = {"title": get("title"), "albumartist": get("albumartist"), "disc": get("discnumber"),
                  "composer": get("composer"), "track": get("tracknumber") + "/" + get("tracktotal"),
                  "mood": get("mood"), "pictures": len(tags.get("metadata_block_picture", [])),
                  "order": ",".join(key.lower() for key, value in tags)}
    elif kind == "ape":
        tags = APEv2(path)
        # The row writes a zero byte behind each value, inside its size, as it does for the eight.
        get = lambda key: str(tags[key]).rstrip("\0") if key in tags else ""
        fields = {"title": get("title"), "albumartist": get("album artist"), "disc": get("disc"),
                  "composer": get("composer"), "track": get("track"), "mood": get("mood"),
                  "pictures": sum(1 for key in tags.keys() if key.lower().startswith("cover art")),
                  "albumartists": sum(1 for key in tags.keys() if key.lower() == "album artist")}
    elif kind == "wma":
        tags = ASF(path)
        get = lambda key: str(tags[key][0]) if key in tags else ""
        fields = {"title": get("Title"), "albumartist": get("WM/AlbumArtist"), "disc": get("WM/PartOfSet"),
                  "composer": get("WM/Composer"), "track": get("WM/TrackNumber"), "mood": get("WM/Mood"),
                  "pictures": len(tags.get("WM/Picture", []))}
    sys.stdout.buffer.write("".join("%s=%s\n" % item for item in sorted(fields.items())).encode("utf-8"))
)py";

// What each row that saves the extended fields reads and writes of the file mutagen tagged.
struct ExtendedExpectation {
  const char* readTrackTotal;   // what the row reads of the file mutagen tagged
  const char* savedTrackTotal;  // what it is given to save
  const char* dumpAfterSave;    // mutagen's view after that save
};

// Every row whose tag is ID3v2, at the start of the file or in a chunk of its container.
const ExtendedExpectation id3Expectation = {
    "12", "10", "albumartist=Bänd Ω\ncomposer=\ndisc=2/2\nmood=calm\npictures=1\ntitle=Song\ntrack=3/10\n"};

const std::map<std::string, ExtendedExpectation> expectations = {
    {"mp3", id3Expectation},
    {"wav", id3Expectation},
    {"aiff", id3Expectation},
    {"dsf", id3Expectation},
    {"ape",
     {"12", "10",
      "albumartist=Bänd Ω\nalbumartists=1\ncomposer=\ndisc=2/2\nmood=calm\npictures=1\ntitle=Song\n"
      "track=3/10\n"}},
    // Replaced in place, the file's spelling of the name kept; the removed one gone.
    {"ogg",
     {"12", "10",
      "albumartist=Bänd Ω\ncomposer=\ndisc=2/2\nmood=calm\n"
      "order=title,albumartist,mood,discnumber,tracknumber,tracktotal,metadata_block_picture\n"
      "pictures=1\ntitle=Song\ntrack=3/10\n"}},
    // The format has no place for a total.
    {"wma", {"", "", "albumartist=Bänd Ω\ncomposer=\ndisc=2/2\nmood=calm\npictures=1\ntitle=Song\ntrack=3\n"}},
};

// Every row that saves the extended fields, its files made by ffmpeg as the sample registry says.
class ExtendedRows : public ::testing::TestWithParam<const RowDeclaration*> {
protected:
  TempFolder folder;
  std::string script = folder.file("extended.py");
  const RowSamples* samples = nullptr;
  const ExtendedExpectation* expected = nullptr;

  void SetUp() override {
    const RowDeclaration& row = *GetParam();
    if (!haveMutagen()) GTEST_SKIP() << "mutagen (python3-mutagen) missing";
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    samples = registeredSamples(row);
    ASSERT_TRUE(samples && (!samples->ffmpegOutput.empty() || samples->builtSong))
        << "the sample registry names no ffmpeg options for the row " << row.settingsKey;
    const auto expectation = expectations.find(row.settingsKey);
    // The other rows' keys are in the table of key round trips.
    if (expectation == expectations.end()) GTEST_SKIP() << "mutagen tags the four fields of the rows named here";
    expected = &expectation->second;
    std::ofstream(script) << mutagenScript;
  }

  std::string run(const std::vector<std::string>& argv) {
    std::string output;
    EXPECT_EQ(runProgram(argv, &output), 0) << argv[0] << " " << argv[1];
    return output;
  }

  // A one-second file of the row, tagged by mutagen.
  std::string taggedFile() {
    const std::string path = folder.file("song" + GetParam()->extensions.front());
    if (samples->builtSong) {
      writeBytes(path, samples->builtSong());
    } else {
      std::vector<std::string> encode = {"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=1"};
      encode.insert(encode.end(), samples->ffmpegOutput.begin(), samples->ffmpegOutput.end());
      encode.push_back(path);
      run(encode);
    }
    const std::string png = folder.file("front.png");
    run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32", "-frames:v", "1", png});
    run({mutagenPython, script, "tag", path, png});
    return path;
  }

  std::string dump(const std::string& path) { return run({mutagenPython, script, "dump", path}); }
};

TEST_P(ExtendedRows, ReadSavedAndReadBackWithEverythingElseKept) {
  const std::string path = taggedFile();
  TagDispatch dispatch;
  audiotag before;
  ASSERT_TRUE(dispatch.readTag(path, before));

  const std::optional<ExtendedTag> read = readExtendedFields(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (ExtendedTag{"Band A", "1/2", "Composer C", expected->readTrackTotal}));

  // A new album artist beyond ISO-8859-1, another disc, the composer removed.
  const ExtendedTag edited{"Bänd Ω", "2/2", "", expected->savedTrackTotal};
  ASSERT_TRUE(saveTagChanges(path, {extendedChanges(*read, edited), {}, std::nullopt}));
  EXPECT_EQ(readExtendedFields(path), edited);
  audiotag after;
  ASSERT_TRUE(dispatch.readTag(path, after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(dump(path), expected->dumpAfterSave);
}

// The window's "Save Tag" of a new title and a new track number: the track total stays.
TEST_P(ExtendedRows, TrackTotalSurvivesASaveOfTheTrackBox) {
  const std::string path = taggedFile();
  TagDispatch dispatch;
  audiotag texts;
  ASSERT_TRUE(dispatch.readTag(path, texts));
  const std::optional<ExtendedTag> page = readExtendedFields(path);
  ASSERT_TRUE(page);
  texts.Title = "Other Song";
  texts.Track = "3";
  EditedFields edited{};
  edited[0] = edited[3] = true;
  ASSERT_TRUE(saveTagChanges(path, {panelChanges(path, texts, edited), {}, std::nullopt}));
  EXPECT_EQ(readExtendedFields(path), page);
  audiotag readBack;
  ASSERT_TRUE(dispatch.readTag(path, readBack));
  EXPECT_EQ(readBack.Track, "3");
  EXPECT_EQ(readBack.Title, "Other Song");
}

INSTANTIATE_TEST_SUITE_P(Rows, ExtendedRows, ::testing::ValuesIn(declaredRows()), rowTestName);

TEST(ExtendedWma, ATrackTotalIsRefusedAndTheFileLeftAlone) {
  if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  TempFolder folder;
  const std::string path = folder.file("song.wma");
  ASSERT_EQ(runProgram({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "wmav2", path}), 0);
  const Bytes bytes = readBytes(path);
  const RowResult refused = saveTagChanges(path, {extendedChanges({}, ExtendedTag{"A", "", "", "12"}), {}, std::nullopt});
  EXPECT_FALSE(refused);
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_NE(refused.messages.front().find("TRACKTOTAL"), std::string::npos) << "names the key";
  EXPECT_EQ(readBytes(path), bytes);
}

}  // namespace
