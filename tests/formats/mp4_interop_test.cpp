// MP4 files of ffmpeg (AAC and ALAC; moov behind or before the media data; fragmented) and tags of
// mutagen, read, saved and stripped, with mutagen reading every tag, ffprobe the play time and
// ffmpeg's decoded audio unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "encodedfiles.h"
#include "mp4fixtures.h"
#include "core/covers.h"
#include "panelsave.h"
#include "formats/mp4/mp4file.h"
#include "testfiles.h"

namespace {

// "tag PATH" tags as mutagen does (with its padding); "several PATH" gives four fields two values
// each; "show PATH" prints every item, one a line.
const char* const mutagenScript = R"py(
import hashlib, sys
from mutagen.mp4 import MP4, MP4FreeForm
command, path = sys.argv[1], sys.argv[2]
f = MP4(path)
if command == "tag":
    f["\xa9nam"], f["\xa9ART"], f["\xa9alb"], f["trkn"] = ["Mutagen title"], ["Mutagen artist"], ["Album"], [(3, 12)]
    f["\xa9day"], f["\xa9gen"], f["\xa9cmt"], f["cprt"] = ["1999"], ["Jazz"], ["Comment"], ["(c) M"]
    f["----:com.apple.iTunes:Custom"] = [MP4FreeForm(b"kept")]
    f.save()
elif command == "several":
    f["\xa9nam"], f["\xa9ART"], f["\xa9gen"], f["\xa9cmt"] = ["T1", "T2"], ["A1", "A2"], ["Jazz", "Pop"], ["C1", "C2"]
    f.save()
else:
    for key in sorted(f.tags or {}):
        values = f.tags[key]
        if key == "covr":
            values = [(int(cover.imageformat), hashlib.md5(bytes(cover)).hexdigest()) for cover in values]
        elif key.startswith("----"):
            values = [bytes(value).decode() for value in values]
        print(key, values)
)py";

// The parameter names one encoded file, and each test works on its own copy, so a save cannot
// spoil the source for the next test.
class Mp4Peers : public ::testing::TestWithParam<const char*> {
protected:
  // Has to stay first: members are initialised in the order of their declaration, and the two
  // paths below call folder.file().
  TempFolder folder;
  std::string script = folder.file("mp4.py");
  std::string path = folder.file("song.m4a");

  void SetUp() override {
    if (!haveMutagen()) GTEST_SKIP() << "mutagen (python3-mutagen) missing";
    const std::string source = encodedFile(GetParam());
    if (source.empty() || !haveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
    std::filesystem::copy_file(source, path);
    std::ofstream(script) << mutagenScript;
  }

  // A failing program is recorded as a test failure, but its output is still returned. The message
  // reads argv[1], so a call needs at least one argument.
  std::string run(const std::vector<std::string>& argv) {
    std::string output;
    EXPECT_EQ(runProgram(argv, &output), 0) << argv[0] << " " << argv[1];
    return output;
  }
  std::string items() { return run({mutagenPython, script, "show", path}); }
  // The digest is taken over the decoded samples, not the file's bytes. It therefore stays the
  // same when moov grows and the media data moves, but changes if the chunk offsets no longer
  // point at the audio.
  std::string audio() { return run({"ffmpeg", "-loglevel", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"}); }
  double peerSeconds() {
    // The csv=p=0 form prints the bare number, without the section name that std::stod could not
    // parse.
    return std::stod(run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}));
  }
};

void expectLines(const std::string& output, const std::vector<std::string>& lines) {
  // The newline is part of the search, so a line with further text behind the expected one does
  // not match.
  for (const std::string& line : lines) EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << " in\n" << output;
}

}  // namespace

TEST_P(Mp4Peers, SavesAndRemovesReadByMutagenWithTheAudioUnchanged) {
  const std::string digest = audio();
  TMp4File mp4;
  ASSERT_TRUE(mp4.ReadFile(path));
  EXPECT_EQ(mp4.Tag.Title, "Title");
  EXPECT_NEAR(mp4.Duration(), peerSeconds(), 1.0);

  // Larger than any room ffmpeg leaves: the first save rebuilds moov.
  Picture cover;
  cover.mimeType = "image/png";
  // Only the eight signature bytes are PNG; the rest is filler that brings the cover to 307208
  // bytes.
  cover.data = toBytes("\x89PNG\r\n\x1A\n" + std::string(300 * 1024, 'p'));
  const audiotag texts{"Grüße", std::string(300, 'a'), "Album", "5", "2020", "Pop", std::string(2000, 'c'), "(c) V"};
  mp4.Tag = texts;
  ASSERT_TRUE(savePanelTexts(path, mp4.Tag, {PictureEdit::Action::SetFront, cover}));
  // The panel edits only the track number, so the total must come through from the source: 12 in
  // the plain AAC file, 0 in the others.
  const std::string total = std::string(GetParam()) == "ffmpeg-aac.m4a" ? "12" : "0";
  // The literals are split before ART, alb, day and cmt because their first letters are
  // hexadecimal digits and would be taken into the \xA9 escape; nam and gen need no split.
  expectLines(items(), {"\xC2\xA9nam ['Grüße']", "\xC2\xA9""ART ['" + std::string(300, 'a') + "']", "\xC2\xA9""alb ['Album']",
                        "trkn [(5, " + total + ")]", "\xC2\xA9""day ['2020']", "\xC2\xA9gen ['Pop']",
                        "\xC2\xA9""cmt ['" + std::string(2000, 'c') + "']", "cprt ['(c) V']"});
  // 14 is the type code for PNG, so the MIME type has reached the file as well as the bytes.
  EXPECT_NE(items().find("covr [(14, "), std::string::npos);
  EXPECT_EQ(audio(), digest);
  EXPECT_NEAR(mp4.Duration(), peerSeconds(), 1.0);
  ASSERT_TRUE(mp4.ReadFile(path));
  EXPECT_EQ(mp4.Tag, texts);
  EXPECT_EQ(readFrontCover(path)->data, cover.data);

  // Removal takes out the text items only; the cover set above must outlive it.
  ASSERT_TRUE(mp4.RemoveTag(path));
  const std::string left = items();
  for (const char* key : {"\xC2\xA9nam", "\xC2\xA9""ART", "trkn", "\xC2\xA9""day", "\xC2\xA9gen", "\xC2\xA9""cmt", "cprt"})
    EXPECT_EQ(left.find(std::string(key) + " "), std::string::npos) << key;
  EXPECT_NE(left.find("covr [(14, "), std::string::npos) << "the cover stays";
  EXPECT_EQ(audio(), digest);
}

TEST_P(Mp4Peers, ATagOfMutagenIsReadAndASaveFitsItsPadding) {
  run({mutagenPython, script, "tag", path});
  // Taken after mutagen's save, so a difference later can only come from our own.
  const std::string digest = audio();
  TMp4File mp4;
  ASSERT_TRUE(mp4.ReadFile(path));
  EXPECT_EQ(mp4.Tag, (audiotag{"Mutagen title", "Mutagen artist", "Album", "3", "1999", "Jazz", "Comment", "(c) M"}));
  const auto size = std::filesystem::file_size(path);
  mp4.Tag.Title = "Shorter";
  ASSERT_TRUE(savePanelTexts(path, mp4.Tag));
  // An unchanged size shows that moov was not rebuilt: the shorter title and its slack fit the
  // space already there.
  EXPECT_EQ(std::filesystem::file_size(path), size) << "written in mutagen's padding";
  // The panel shows only "3" for the track. The total of 12 and the custom item, which it does not
  // show at all, must still survive.
  expectLines(items(), {"\xC2\xA9nam ['Shorter']", "trkn [(3, 12)]", "----:com.apple.iTunes:Custom ['kept']"});
  EXPECT_EQ(audio(), digest);
}

TEST_P(Mp4Peers, EveryValueOfTheFieldsASaveLeavesIsKept) {
  run({mutagenPython, script, "several", path});
  const std::string digest = audio();
  TMp4File mp4;
  ASSERT_TRUE(mp4.ReadFile(path));
  // Only the title differs from what was read, so only its two values are replaced by one.
  mp4.Tag.Title = "New title";
  ASSERT_TRUE(savePanelTexts(path, mp4.Tag));
  const std::vector<std::string> kept = {"\xC2\xA9""ART ['A1', 'A2']", "\xC2\xA9gen ['Jazz', 'Pop']",
                                         "\xC2\xA9""cmt ['C1', 'C2']"};
  expectLines(items(), kept);
  expectLines(items(), {"\xC2\xA9nam ['New title']"});

  // Larger than the room left: the cover save rebuilds moov.
  Picture cover;
  cover.mimeType = "image/png";
  cover.data = toBytes("\x89PNG\r\n\x1A\n" + std::string(300 * 1024, 'p'));
  // Read again so that the texts match the file and the cover is the only change in the second
  // save.
  ASSERT_TRUE(mp4.ReadFile(path));
  ASSERT_TRUE(savePanelTexts(path, mp4.Tag, {PictureEdit::Action::SetFront, cover}));
  expectLines(items(), kept);
  expectLines(items(), {"\xC2\xA9nam ['New title']"});
  EXPECT_NE(items().find("covr [(14, "), std::string::npos);
  EXPECT_EQ(audio(), digest);
}

// A "moov" of size 0 runs to the end of the file, which ffmpeg plays. Where it is the last atom, a
// save does the whole job; where media data or fragments lie behind it, every save is refused.
TEST_P(Mp4Peers, AMoovOfSizeZeroIsSavedWhenItIsLastAndRefusedOtherwise) {
  const Bytes original = readBytes(path);
  const std::optional<Bytes> zeroed = mp4fixture::withMoovRunningToTheEnd(original);
  ASSERT_TRUE(zeroed);
  writeBytes(path, *zeroed);
  TMp4File mp4;
  ASSERT_TRUE(mp4.ReadFile(path));
  EXPECT_EQ(mp4.Tag.Title, "Title");
  // The found offset and size leave out the eight-byte atom header, so both are corrected by 8.
  // With offset 1008 and size 492, moov starts at 1000 and ends at 1500, and is last if the file
  // has 1500 bytes.
  const std::size_t moovAt = mp4fixture::find(original, {"moov"})->offset - 8;
  const bool moovIsLast = moovAt + (mp4fixture::find(original, {"moov"})->size + 8) == original.size();
  const audiotag texts{"Grüße", std::string(3000, 'a'), "Album", "5", "2020", "Pop", "Comment", "(c) V"};
  mp4.Tag = texts;
  if (!moovIsLast) {
    // With a size of 0, whatever lies behind moov counts as part of it, so a save cannot tell
    // where moov ends. Both calls must refuse and leave the file as it is.
    EXPECT_FALSE(savePanelTexts(path, mp4.Tag));
    EXPECT_FALSE(mp4.RemoveTag(path));
    EXPECT_TRUE(readBytes(path) == *zeroed) << "the file changed";
    return;
  }
  // Digest and play time come from the changed file, which ffmpeg can still read, and serve as the
  // measure for the save.
  const std::string digest = audio();
  const double seconds = peerSeconds();
  ASSERT_TRUE(savePanelTexts(path, mp4.Tag));
  expectLines(items(), {"\xC2\xA9nam ['Grüße']", "\xC2\xA9""alb ['Album']", "\xC2\xA9gen ['Pop']"});
  EXPECT_EQ(audio(), digest);
  EXPECT_NEAR(peerSeconds(), seconds, 0.01);
  ASSERT_TRUE(mp4.ReadFile(path));
  EXPECT_EQ(mp4.Tag.Title, "Grüße");
}

INSTANTIATE_TEST_SUITE_P(Encoders, Mp4Peers,
                         testing::Values("ffmpeg-aac.m4a", "ffmpeg-alac-faststart.m4a", "ffmpeg-aac-fragmented.m4a"),
                         [](const auto& info) {
                           std::string name = info.param;
                           // Cuts "ffmpeg-" (7 characters) and ".m4a" (4):
                           // "ffmpeg-alac-faststart.m4a" gives "alac-faststart". The hyphens are
                           // replaced next because GoogleTest allows only letters, digits and
                           // underscores in these names.
                           name = name.substr(7, name.size() - 11);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });
