/*
 * Checks the title, artist and play time that takeListEntry fills in for files named .mp3. Two
 * helpers assemble a tag and a run of audio frames byte by byte, so the expected values follow
 * from simple arithmetic. The last test instead encodes a file with lame and holds the play time
 * against the one ffprobe reports.
 */
#include <gtest/gtest.h>

#include "testfiles.h"
#include "core/dispatch.h"
#include "core/listing.h"

namespace {

// An ID3v2.3 tag with ISO-8859-1 text frames, followed by padding.
Bytes id3v23Tag(const std::vector<std::pair<std::string, std::string>>& frames, int padding) {
  Bytes body;
  for (const auto& [id, text] : frames) {
    appendText(body, id);
    // The frame size counts the text and the encoding byte in front of it, but not the ten-byte
    // frame header: "Song" gives 5.
    appendBigEndian(body, text.size() + 1, 4);
    appendBigEndian(body, 0, 2);
    body.push_back(0);
    appendText(body, text);
  }
  body.resize(body.size() + static_cast<std::size_t>(padding), 0);
  Bytes tag = toBytes("ID3");
  // The tag size leaves out the tag's own ten-byte header and is stored with seven bits to a byte,
  // the top bit clear. Three frames of 15, 15 and 16 bytes with 200 of padding make 246, stored as
  // 0, 0, 1, 118.
  const std::size_t size = body.size();
  tag.insert(tag.end(), {3, 0, 0, static_cast<unsigned char>(size >> 21 & 0x7F),
                         static_cast<unsigned char>(size >> 14 & 0x7F),
                         static_cast<unsigned char>(size >> 7 & 0x7F), static_cast<unsigned char>(size & 0x7F)});
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

// 128 kbit/s MPEG-1 Layer III frames at 44100 Hz, 417 bytes each.
Bytes cbrFrames(int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) {
    // Four header bytes and 413 zeros make 417, which is 144 * 128000 / 44100 = 417.96 rounded
    // down, as the header's padding bit is clear.
    bytes.insert(bytes.end(), {0xFF, 0xFB, 0x90, 0x40});
    bytes.resize(bytes.size() + 413, 0);
  }
  return bytes;
}

config allTypes() {
  config settings;
  for (const char* key : {"mp3", "ogg", "ape", "wma"}) settings.fileTypes[key] = true;
  return settings;
}

}  // namespace

TEST(Mp3ListEntry, PlayTimeFromTheFramesTitleAndArtistFromTheId3v2Tag) {
  TempFolder folder;
  Bytes file = id3v23Tag({{"TIT2", "Song"}, {"TPE1", "Band"}, {"TALB", "Album"}}, 200);
  const std::size_t tagSize = file.size();
  const Bytes audio = cbrFrames(300);
  file.insert(file.end(), audio.begin(), audio.end());
  writeBytes(folder.file("a.mp3"), file);

  TagDispatch dispatch;
  ListEntry entry;
  ASSERT_TRUE(takeListEntry(dispatch, allTypes(), folder.file("a.mp3"), entry));
  EXPECT_EQ(entry.title, "Song");
  EXPECT_EQ(entry.artist, "Band");
  // Only the audio counts, not the tag: 300 frames of 417 bytes are 125100 bytes, which at 128
  // kbit/s last 7.81875 seconds.
  EXPECT_DOUBLE_EQ(entry.duration, static_cast<double>(file.size() - tagSize) / 128 / 1000 * 8);

  config mp3Off = allTypes();
  mp3Off.fileTypes["mp3"] = false;
  // The same file is turned down once its type is switched off, with a status that tells this
  // apart from success.
  EXPECT_EQ(takeListEntry(dispatch, mp3Off, folder.file("a.mp3"), entry).status, RowResult::Status::notThisFormat);
}

TEST(Mp3ListEntry, FilesThatAreNotWhatTheirNameSays) {
  TempFolder folder;
  writeBytes(folder.file("text.mp3"), toBytes(std::string(5000, 'x')));
  // Three bytes that begin like a tag but end before its ten-byte header is complete.
  writeBytes(folder.file("tiny.mp3"), toBytes("ID3"));
  // A tag and no audio: the tag's texts, no play time.
  writeBytes(folder.file("tagonly.mp3"), id3v23Tag({{"TIT2", "Only"}}, 100));
  TagDispatch dispatch;
  for (const char* name : {"text.mp3", "tiny.mp3", "tagonly.mp3"}) {
    // A fresh entry for each file, so that no title or play time carries over from the one before.
    ListEntry entry;
    ASSERT_TRUE(takeListEntry(dispatch, allTypes(), folder.file(name), entry)) << name;
    EXPECT_EQ(entry.duration, 0) << name;
    EXPECT_EQ(entry.title, std::string(name) == "tagonly.mp3" ? "Only" : "") << name;
  }
}

TEST(Mp3ListEntry, LameFileWithTagsAsFfprobeAndTheTaggerSee) {
  if (!haveProgram("lame") || !haveProgram("ffprobe")) GTEST_SKIP() << "lame or ffprobe missing";
  TempFolder folder;
  const std::string out = folder.file("song.mp3");
  // Two seconds of silence at 44.1 kHz, raw 16-bit stereo.
  writeBytes(folder.file("in.raw"), Bytes(2 * 44100 * 4, 0));
  // The raw input has no header, hence the explicit rate and sample width. With -V 4 the bit rate
  // varies, so the play time cannot come from the file size and the first frame's bit rate alone.
  ASSERT_EQ(runProgram({"lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "-V", "4",
                        "--add-id3v2", "--tt", "Stille", "--ta", "Niemand", folder.file("in.raw"), out}),
            0);
  std::string probed;
  ASSERT_EQ(runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", out},
                       &probed),
            0);
  TagDispatch dispatch;
  ListEntry entry;
  ASSERT_TRUE(takeListEntry(dispatch, allTypes(), out, entry));
  EXPECT_EQ(entry.title, "Stille");
  EXPECT_EQ(entry.artist, "Niemand");
  // One frame lasts 1152 / 44100 seconds, about 26 ms, so the tolerance allows a difference of
  // some three frames.
  EXPECT_NEAR(entry.duration, std::stod(probed), 0.1);
}
