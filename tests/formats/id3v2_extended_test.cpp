// The album artist (TPE2), disc (TPOS), composer and track total of an ID3v2 tag of each version:
// read, replaced by one frame each however many the old tag held, removed, and left alone by a
// save that does not set them.
#include <gtest/gtest.h>

#include "formats/id3v2/id3v2.h"
#include "id3v2_builder.h"
#include "testfiles.h"

using namespace id3;

namespace {

std::size_t occurrences(const Bytes& bytes, const std::string& identifier) {
  std::size_t count = 0;
  const Bytes wanted = toBytes(identifier);
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), wanted.begin(), wanted.end())) != bytes.end(); ++at)
    ++count;
  return count;
}

class Id3v2Extended : public ::testing::TestWithParam<int> {
protected:
  // Two album-artist frames, the second one's text read, as the reader takes the last frame of a kind.
  std::string taggedFile() {
    const int version = GetParam();
    const bool v2 = version == 2;
    const std::string path = folder.file("song.mp3");
    writeBytes(path, tag(version, {frame(version, v2 ? "TT2" : "TIT2", latin1("Song")),
                                   frame(version, v2 ? "TP2" : "TPE2", latin1("Old Band")),
                                   frame(version, v2 ? "TP2" : "TPE2", Bytes{1} + utf16(u"Band \u00C5")),
                                   frame(version, v2 ? "TPA" : "TPOS", latin1("1/2")),
                                   frame(version, v2 ? "TCM" : "TCOM", latin1("Composer C")),
                                   frame(version, v2 ? "TRK" : "TRCK", latin1("3/12")),
                                   frame(version, v2 ? "TXX" : "TXXX", latin1(std::string("MOOD\0calm", 9)))},
                             64) +
                         audio());
    return path;
  }

  TempFolder folder;
};

TEST_P(Id3v2Extended, ReadReplacedRemovedAndKept) {
  const std::string path = taggedFile();
  TID3v2 id3v2;
  ASSERT_TRUE(id3v2.ReadTag(path));
  EXPECT_EQ(id3v2.AlbumArtist(), "Band \u00C5");
  EXPECT_EQ(id3v2.Disc(), "1/2");
  EXPECT_EQ(id3v2.Composer(), "Composer C");
  EXPECT_EQ(id3v2.TrackText(), "3/12");

  // A save of what was read keeps the frames it does not write and the number alone in TRCK.
  ASSERT_TRUE(id3v2.SaveTag(path));
  ASSERT_TRUE(id3v2.ReadTag(path));
  EXPECT_EQ(id3v2.AlbumArtist(), "Band \u00C5");
  EXPECT_EQ(id3v2.Disc(), "1/2");
  EXPECT_EQ(id3v2.TrackText(), "3");

  id3v2.SetAlbumArtist(" New Band ");
  id3v2.SetDisc("");
  id3v2.SetComposer("");
  id3v2.SetTrackTotal("7");
  ASSERT_TRUE(id3v2.SaveTag(path));
  const Bytes saved = readBytes(path);
  EXPECT_EQ(occurrences(saved, "TPE2"), 1u);
  EXPECT_EQ(occurrences(saved, "TPOS"), 0u);
  EXPECT_EQ(occurrences(saved, "TCOM"), 0u);
  EXPECT_EQ(occurrences(saved, "MOOD"), 1u) << "the frame of another kind stays";
  ASSERT_TRUE(id3v2.ReadTag(path));
  EXPECT_EQ(id3v2.AlbumArtist(), "New Band");
  EXPECT_EQ(id3v2.Disc(), "");
  EXPECT_EQ(id3v2.Composer(), "");
  EXPECT_EQ(id3v2.TrackText(), "3/7");
  EXPECT_EQ(id3v2.Title(), "Song");

  // A total without a track number says nothing and is not written.
  id3v2.SetTrack(0);
  id3v2.SetTrackTotal("7");
  ASSERT_TRUE(id3v2.SaveTag(path));
  ASSERT_TRUE(id3v2.ReadTag(path));
  EXPECT_EQ(id3v2.TrackText(), "");
}

INSTANTIATE_TEST_SUITE_P(Versions, Id3v2Extended, ::testing::Values(2, 3, 4),
                         [](const auto& info) { return "v2_" + std::to_string(info.param); });

}  // namespace
