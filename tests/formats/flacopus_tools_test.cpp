// FLAC and Opus files made by other encoders, saved and removed here, then checked by mutagen, the
// formats' own tools and ffmpeg.
#include <gtest/gtest.h>

#include <sstream>

#include "panelsave.h"
#include "encodedfiles.h"
#include "formats/common/imageheader.h"
#include "core/covers.h"
#include "core/dispatch.h"

namespace {

// The tags as mutagen reads them, one "name=value" line each with the name lower-cased, then one
// "picture=type:size" line per picture.
const char* mutagenDump =
    "import sys, base64, mutagen\n"
    "from mutagen.flac import Picture\n"
    "f = mutagen.File(sys.argv[1])\n"
    "for k, v in (f.tags or {}).items():\n"
    "    if k.lower() == 'metadata_block_picture':\n"
    "        for b in v:\n"
    "            p = Picture(base64.b64decode(b)); print('picture=%d:%d' % (p.type, len(p.data)))\n"
    "        continue\n"
    "    for x in v: print('%s=%s' % (k.lower(), x))\n"
    "for p in getattr(f, 'pictures', []): print('picture=%d:%d' % (p.type, len(p.data)))\n";

// Sorted, so that comparisons do not depend on the order in which tags were written. A value
// containing a line break would come out as several lines.
std::vector<std::string> mutagenLines(const std::string& path) {
  std::string out;
  EXPECT_EQ(runProgram({mutagenPython, "-c", mutagenDump, path}, &out), 0) << path;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Hashes the decoded audio instead of the file, so the result stays the same when a save moves the
// audio data. Mapping 0:a keeps out an embedded cover, which ffmpeg presents as a video stream.
std::string audioMd5(const std::string& path) {
  std::string out;
  EXPECT_EQ(runProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"}, &out), 0) << path;
  // Two empty outputs would compare equal and pass for unchanged audio.
  EXPECT_FALSE(out.empty());
  return out;
}

double probedDuration(const std::string& path) {
  std::string out;
  EXPECT_EQ(runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, &out), 0);
  // Throws when ffprobe printed no number, which fails the test instead of yielding a false
  // duration.
  return std::stod(out);
}

// The format's own tool finds the file sound.
void expectToolAccepts(const std::string& path) {
  std::string out;
  if (lowerExtension(path) == ".flac") {
    // metaflac walks the metadata blocks, while flac -t decodes the frames, so both halves of the
    // file are checked.
    EXPECT_EQ(runProgram({"metaflac", "--list", path}, &out), 0);
    EXPECT_EQ(runProgram({"flac", "-t", "-s", path}, &out), 0);
  } else {
    // The exit status is not relied on alone: the output is also searched for problem words, and
    // the failure message quotes up to 300 characters from the first match.
    EXPECT_EQ(runProgram({"opusinfo", path}, &out), 0);
    for (const char* problem : {"WARNING", "ERROR"})
      if (const std::size_t at = out.find(problem); at != std::string::npos) ADD_FAILURE() << out.substr(at, 300);
  }
}

// Runs one test per encoded file name. Each run works on its own copy in a temporary folder, so
// the encoder's file stays as it was for other users.
class FlacOpusTools : public testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    // A tool counts as missing when it is not found and also cannot be run with --version. A skip
    // in SetUp keeps the test body from running at all.
    for (const char* tool : {"ffmpeg", "ffprobe", "metaflac", "flac", "opusinfo", mutagenPython})
      if (!haveProgram(tool) && runProgram({tool, "--version"}) != 0) GTEST_SKIP() << tool << " is not installed";
    const std::string source = encodedFile(GetParam());
    if (source.empty()) GTEST_SKIP() << "no encoder for " << GetParam();
    path = folder.file(GetParam());
    writeBytes(path, readBytes(source));
  }
  TempFolder folder;
  TagDispatch dispatch;
  std::string path;
};

TEST_P(FlacOpusTools, SavesAndRemovesArePeerReadAndLeaveTheAudio) {
  const FormatRow& row = *dispatch.rowFor(path);
  // Taken before the first save, this is the reference for the later audio comparisons.
  const std::string md5 = audioMd5(path);
  ListEntry entry;
  ASSERT_TRUE(row.listEntry(path, entry));
  EXPECT_NEAR(entry.duration, probedDuration(path), 1.0);
  audiotag read;
  ASSERT_TRUE(row.readTag(path, read));
  EXPECT_EQ(read.Title, "Title") << "the encoder's tag";

  const audiotag small{"Grüße", "Artist", "Album", "1234", "2024", "Rock", "Short", "(c) V"};
  // The title exceeds the 65025 bytes that one Ogg page can carry, so in an Opus file the tags
  // must span pages. The empty fields have to remove what the small set wrote just before, as both
  // go to the same file.
  const audiotag large{std::string(70000, 't'), "A", "", "7", "", "", std::string(300, 'c'), ""};
  for (const audiotag& texts : {small, large}) {
    ASSERT_TRUE(savePanelTexts(path, texts));
    audiotag back;
    row.readTag(path, back);
    EXPECT_EQ(back, texts);
    const std::vector<std::string> lines = mutagenLines(path);
    for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i) {
      // Must follow the order of AudiotagFieldNames, since the index i selects from both.
      static const char* names[] = {"title", "artist", "album", "tracknumber", "date", "genre", "comment", "copyright"};
      const std::string& value = audiotagField(texts, i);
      // A track number keeps the total the encoder wrote behind it.
      const std::string line = std::string(names[i]) + "=" + value;
      // The added slash keeps the prefix match exact: "tracknumber=7" accepts "tracknumber=7/12"
      // but not "tracknumber=71".
      const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& listedLine) {
        return listedLine == line || (i == 3 && listedLine.rfind(line + "/", 0) == 0);
      });
      EXPECT_EQ(listed, !value.empty()) << names[i];
    }
    expectToolAccepts(path);
    EXPECT_EQ(audioMd5(path), md5);
  }

  // A real image: opusinfo checks that the picture is what its MIME type says.
  ASSERT_EQ(runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240", "-frames:v", "1",
                        folder.file("cover.png")}),
            0);
  Bytes image = readBytes(folder.file("cover.png"));
  // Bytes added behind the PNG bring it to a known size, which mutagen then reports as 500000,
  // while the image header at the front stays intact.
  image.resize(500000, 0x5A);
  const std::optional<Picture> cover = frontCoverFromImage(image).picture;
  ASSERT_TRUE(cover);
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::SetFront, *cover}));
  // Still set after the text saves above, and compared whole: type, MIME type and data.
  EXPECT_EQ(readFrontCover(path), cover);
  const std::vector<std::string> withCover = mutagenLines(path);
  EXPECT_NE(std::find(withCover.begin(), withCover.end(), "picture=3:500000"), withCover.end());
  expectToolAccepts(path);

  ASSERT_TRUE(row.remove(path));
  // The full list is compared, so a text tag left behind by the removal would fail as well.
  EXPECT_EQ(mutagenLines(path), std::vector<std::string>{"picture=3:500000"}) << "the cover stays";
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  EXPECT_EQ(mutagenLines(path), std::vector<std::string>{});
  expectToolAccepts(path);
  EXPECT_EQ(audioMd5(path), md5);
  // Reads the entry again, as the play time must survive the saves and removals.
  row.listEntry(path, entry);
  EXPECT_NEAR(entry.duration, probedDuration(path), 1.0);
}

INSTANTIATE_TEST_SUITE_P(EncodedFiles, FlacOpusTools,
                         testing::Values("flac.flac", "flac-no-padding.flac", "ffmpeg.flac", "opusenc.opus", "ffmpeg.opus"),
                         [](const auto& info) {
                           // Test names may hold letters, digits and underscores, so
                           // "flac-no-padding.flac" becomes "flac_no_padding_flac".
                           std::string name = info.param;
                           // The cast in the loop is needed because isalnum is undefined for
                           // negative char values.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
