/*
 * Checks the small pure functions behind the tag panel and the file list, from text to track
 * number, file extension, duration text and scan filter, mostly as tables of input and expected
 * result.
 */
#include "formats/common/audiotag.h"

#include <gtest/gtest.h>

#include "core/listing.h"

TEST(Audiotag, CleartagEmptiesTheCallersRecord) {
  audiotag tag{"t", "a", "al", "1", "2000", "g", "c", "cp"};
  cleartag(tag);
  EXPECT_EQ(tag, audiotag{});
}

TEST(Audiotag, TrackConversions) {
  // An edit must be a number as a whole, so "12a" gives 0, the value for no track. Leading spaces
  // are fine, and "$0C" is read as hexadecimal 12.
  struct Case {
    const char* edit;
    std::int32_t number;
  } edits[] = {{"12", 12}, {" 12", 12}, {"12a", 0}, {"", 0}, {"0", 0}, {"-3", 0}, {"$0C", 12}, {"300", 300}};
  for (const auto& c : edits) EXPECT_EQ(trackNumberFromEdit(c.edit), c.number) << c.edit;
  // Tag text may carry a total after the slash, which is dropped.
  EXPECT_EQ(trackNumberOfTagText("3/12"), 3);
  EXPECT_EQ(trackNumberOfTagText("A1"), 0);
  EXPECT_EQ(trackNumberOfTagText("/5"), 0);
  EXPECT_EQ(trackText(0), "");
  EXPECT_EQ(trackText(7), "7");
}

TEST(Audiotag, ExtensionsAreLowerCasedFromTheLastDot) {
  EXPECT_EQ(lowerExtension("Song.Mp3"), ".mp3");
  EXPECT_EQ(lowerExtension("song.mp3.bak"), ".bak");
  EXPECT_EQ(lowerExtension("noext"), "");
  // The dot belongs to the folder name here, so there is no extension.
  EXPECT_EQ(lowerExtension("dir.v2/noext"), "");
  EXPECT_TRUE(IsAudioExtension(".MP3"));
  EXPECT_TRUE(IsAudioExtension(".ape"));
  EXPECT_FALSE(IsAudioExtension("mp3"));
  EXPECT_TRUE(IsAudioExtension(".flac") && IsAudioExtension(".opus"));
  EXPECT_FALSE(IsAudioExtension(".mid"));
}

TEST(ListRow, DurationsRoundHalfToEvenAndPrintAsMinutes) {
  EXPECT_EQ(roundedSeconds(59.5), 60);
  // A half goes to the even neighbour, so 59.5 and 60.5 both give 60.
  EXPECT_EQ(roundedSeconds(60.5), 60);
  EXPECT_EQ(roundedSeconds(0.4), 0);
  struct Case {
    std::int64_t seconds;
    // Minutes do not turn into hours: 3600 seconds print as "60:00".
    const char* text;
  } cases[] = {{0, "0:00"}, {65, "1:05"}, {3600, "60:00"}, {1439, "23:59"}};
  for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds), c.text);
}

TEST(ListRow, ScanPicksNonEmptyFilesOfTheFourTypes) {
  EXPECT_TRUE(isScanCandidate("a.mp3", 1));
  EXPECT_TRUE(isScanCandidate("A.MP3", 1));
  EXPECT_FALSE(isScanCandidate("d.mp3", 0));
  EXPECT_FALSE(isScanCandidate("c.txt", 10));
  EXPECT_TRUE(isScanCandidate("x.wma", 10));
  EXPECT_TRUE(isScanCandidate("x.flac", 10) && isScanCandidate("x.OPUS", 10));
}
