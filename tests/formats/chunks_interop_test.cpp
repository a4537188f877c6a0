// WAV, AIFF and DSF files of other writers saved small and big and stripped here, then read by
// mutagen and decoded by ffmpeg: the saved fields and the ones left alone as they should be, the
// foreign chunks kept, the sound unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "chunkfiles.h"
#include "encodedfiles.h"
#include "core/dispatch.h"
#include "core/tagsave.h"

namespace {

// mutagen's play time, then its ID3 frames as "identifier=text" lines (pictures by size), sorted.
const char* mutagenDump =
    "import sys, mutagen\n"
    "f = mutagen.File(sys.argv[1])\n"
    "print('length=%.2f' % f.info.length)\n"
    "lines = []\n"
    "for frame in (f.tags.values() if f.tags else []):\n"
    "    if frame.FrameID == 'APIC': lines.append('APIC=%d' % len(frame.data))\n"
    "    elif hasattr(frame, 'text'): lines.append('%s=%s' % (frame.HashKey, '|'.join(map(str, frame.text))))\n"
    "print('\\n'.join(sorted(lines)))\n";

// A failing program is reported with its name and last argument, but the test goes on with
// whatever output there was, since gtest's ASSERT macros cannot be used in a function that returns
// a value.
std::string run(const std::vector<std::string>& argv) {
  std::string output;
  EXPECT_EQ(runProgram(argv, &output), 0) << argv[0] << " " << argv.back();
  return output;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // Empty lines are dropped because the mutagen script prints one when a file has no frames. An
  // untagged file thus gives exactly one line, its play time.
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

std::vector<std::string> mutagenLines(const std::string& path) { return lines(run({mutagenPython, "-c", mutagenDump, path})); }

// A prefix counts only at the start of a line. Callers pass it with the "=", so "TIT2=" takes out
// that frame and no other whose identifier merely begins alike.
std::vector<std::string> without(std::vector<std::string> all, const std::vector<std::string>& prefixes) {
  std::erase_if(all, [&](const std::string& line) {
    for (const std::string& prefix : prefixes)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  });
  return all;
}

// The hash is taken over the decoded samples of the audio streams alone. "-map 0:a" leaves out an
// embedded cover, which ffmpeg would otherwise offer as a video stream.
std::string decodedMd5(const std::string& path) {
  return run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", "md5", "-"});
}

double ffprobeDuration(const std::string& path) {
  return std::stod(run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}));
}

// The chunk identifiers of a RIFF or IFF form in order, the tag's left out; empty for a DSF file.
std::vector<std::string> foreignChunks(const std::string& path) {
  const Bytes bytes = readBytes(path);
  if (bytes.size() < 12 || (std::memcmp(bytes.data(), "RIFF", 4) != 0 && std::memcmp(bytes.data(), "FORM", 4) != 0))
    return {};
  // "FORM" files store their sizes with the highest byte first, "RIFF" files with the lowest
  // first; the first letter is enough to tell them apart after the check above.
  const bool bigEndian = bytes[0] == 'F';
  std::vector<std::string> ids;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::size_t size = 0;
    // i counts from the lowest byte up, which lies at offset i in a RIFF file and at 3 - i in an
    // IFF one.
    for (int i = 0; i < 4; ++i) size |= std::size_t{bytes[at + 4 + static_cast<std::size_t>(bigEndian ? 3 - i : i)]} << (8 * i);
    const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
    // The size goes in with the identifier, so a chunk that was cut or enlarged shows up as well
    // as one that was lost or moved.
    if (id != "id3 " && id != "ID3 ") ids.push_back(id + ":" + std::to_string(size));
    // A chunk of odd size is followed by a pad byte that its size does not count.
    at += 8 + size + (size & 1);
  }
  return ids;
}

class ChunkInterop : public testing::TestWithParam<const char*> {
protected:
  // A skip in SetUp also keeps the test body from running. The test works on a copy, so that the
  // encoded source stays as it was.
  void SetUp() override {
    if (!haveMutagen()) GTEST_SKIP() << "mutagen (python3-mutagen) missing";
    if (!haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    const std::string source = encodedFile(GetParam());
    if (source.empty()) GTEST_SKIP() << "no encoder for " << GetParam();
    std::filesystem::copy_file(source, path);
  }

  TempFolder folder;
  // The folder must stay declared above the path, since members are initialised in the order of
  // their declaration.
  std::string path = folder.file(std::string("copy-") + GetParam());
};

TEST_P(ChunkInterop, SavedSmallAndBigAndRemovedAsOtherToolsRead) {
  const std::string audio = decodedMd5(path);
  const std::vector<std::string> chunks = foreignChunks(path);
  const std::vector<std::string> before = mutagenLines(path);
  ListEntry entry;
  TagDispatch dispatch;
  ASSERT_TRUE(dispatch.rowFor(path)->listEntry(path, entry));
  EXPECT_NEAR(entry.duration, ffprobeDuration(path), 0.5);
  ASSERT_FALSE(before.empty());
  // The first line is mutagen's "length=", printed with two decimals, hence the tolerance of 0.01.
  EXPECT_NEAR(std::stod(before.front().substr(before.front().find('=') + 1)), entry.duration, 0.01);

  TagChanges small;
  small.keys = {{KeyChange::Kind::set, "TITLE", {"Small title"}}, {KeyChange::Kind::set, "ARTIST", {"Grüße"}}};
  ASSERT_TRUE(saveTagChanges(path, small));
  std::vector<std::string> after = mutagenLines(path);
  // With the two frames that were set taken out on both sides, all others must be the same as
  // before the save.
  EXPECT_EQ(without(after, {"TIT2=", "TPE1="}), without(before, {"TIT2=", "TPE1="}));
  EXPECT_NE(std::find(after.begin(), after.end(), "TIT2=Small title"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "TPE1=Grüße"), after.end());
  EXPECT_EQ(decodedMd5(path), audio);
  EXPECT_EQ(foreignChunks(path), chunks);

  TagChanges big;
  big.keys = {{KeyChange::Kind::set, "COMMENT", {std::string(20000, 'b')}}};
  Picture cover;
  cover.mimeType = "image/png";
  // These bytes are no real PNG. That does no harm here, because the dump shows only a picture's
  // size and the decoding maps audio alone.
  cover.data = ByteBuffer(150000, 'p');
  big.pictures = std::vector<Picture>{cover};
  ASSERT_TRUE(saveTagChanges(path, big));
  after = mutagenLines(path);
  // The second save names neither title nor artist, so the title from the first one has to survive
  // it.
  EXPECT_NE(std::find(after.begin(), after.end(), "TIT2=Small title"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "APIC=150000"), after.end());
  EXPECT_EQ(decodedMd5(path), audio);
  EXPECT_EQ(foreignChunks(path), chunks);
  EXPECT_NEAR(ffprobeDuration(path), entry.duration, 0.5);

  ASSERT_TRUE(dispatch.remove(path));
  after = mutagenLines(path);
  // After the removal mutagen finds no frame any more: the play time is the one line left, and it
  // is still the one from the start.
  EXPECT_EQ(after, std::vector<std::string>{before.front()});
  EXPECT_EQ(decodedMd5(path), audio);
  EXPECT_EQ(foreignChunks(path), chunks);
}

INSTANTIATE_TEST_SUITE_P(Files, ChunkInterop,
                         testing::Values("tone-id3.wav", "ffmpeg-info.wav", "ffmpeg-id3.aiff", "ffmpeg.aifc", "tone.dsf"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // gtest allows only letters, digits and underscores in the names of
                           // parameters, so "tone-id3.wav" becomes "tone_id3_wav".
                           std::string name = info.param;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
