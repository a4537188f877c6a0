// Format strings: what they write from a tag, what they read back from a name, and the formats they refuse.
#include "core/nameformat.h"

#include <gtest/gtest.h>

namespace {

Tag tagOf(const std::vector<TagField>& fields) { return Tag{fields, {}}; }

// Handed to formatTag to clean the values, not the finished name: ARTIST "AC/DC" under
// "%artist%/%title%" gives "AC_DC/T.N.T.", where the slash of the format itself still separates
// the folder.
std::string slashesOut(const std::string& value) {
  std::string clean = value;
  for (char& c : clean)
    if (c == '/') c = '_';
  return clean;
}

struct Written {
  std::string format;
  std::vector<TagField> fields;
  std::string name;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// Written; a failing row then shows its format and name.
void PrintTo(const Written& written, std::ostream* out) { *out << written.format << " -> " << written.name; }

class FormatWrites : public ::testing::TestWithParam<Written> {};

TEST_P(FormatWrites, TheNameOfTheTag) {
  std::string error;
  const std::optional<NameFormat> format = parseNameFormat(GetParam().format, error);
  // Stops the row with the parser's message, because the next line dereferences the optional.
  ASSERT_TRUE(format) << error;
  EXPECT_EQ(formatTag(*format, tagOf(GetParam().fields), slashesOut), GetParam().name);
}

// Track and disc numbers are padded to two digits and lose a total, so "3/12" gives "03", while
// "112" and "A1" pass unchanged and TRACKTOTAL "9" gets no padding. A key the tag lacks writes
// nothing, and neither does %_%. Several values are joined with ", ", and %% writes one percent
// sign.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatWrites,
    ::testing::Values(
        Written{"%tracknumber% - %artist% - %title%",
                {{"TITLE", {"Jóga ☃"}}, {"ARTIST", {"Björk"}}, {"TRACKNUMBER", {"3"}}},
                "03 - Björk - Jóga ☃"},
        Written{"%TrackNumber%", {{"TRACKNUMBER", {"3/12"}}}, "03"},
        Written{"%discnumber%-%tracknumber%", {{"DISCNUMBER", {"1"}}, {"TRACKNUMBER", {"112"}}}, "01-112"},
        Written{"%tracknumber% %title%", {{"TRACKNUMBER", {"A1"}}, {"TITLE", {"Side"}}}, "A1 Side"},
        Written{"%tracktotal%", {{"TRACKTOTAL", {"9"}}}, "9"},
        Written{"%album%|%title%", {{"TITLE", {"Alone"}}}, "|Alone"},
        Written{"%artist%", {{"ARTIST", {"One", "Two"}}}, "One, Two"},
        Written{"100%% %title%", {{"TITLE", {"Pure"}}}, "100% Pure"},
        Written{"%artist%/%title%", {{"ARTIST", {"AC/DC"}}, {"TITLE", {"T.N.T."}}}, "AC_DC/T.N.T."},
        Written{"%musicbrainz_albumid% %_%", {{"MUSICBRAINZ_ALBUMID", {"f00d"}}}, "f00d "}));

// An empty list in fields is not the same as none: the name matched but gave no value, as an empty
// name does for "%title%".
struct Read {
  std::string format;
  std::string name;
  std::optional<std::vector<TagField>> fields;  // none: the name does not match
};

void PrintTo(const Read& read, std::ostream* out) { *out << read.format << " <- " << read.name; }

class FormatReads : public ::testing::TestWithParam<Read> {};

TEST_P(FormatReads, TheKeysOfTheName) {
  std::string error;
  const std::optional<NameFormat> format = parseNameFormat(GetParam().format, error);
  ASSERT_TRUE(format) << error;
  EXPECT_EQ(matchNameFormat(*format, GetParam().name), GetParam().fields);
}

using Fields = std::vector<TagField>;

// A key ends where the text after it first occurs and the last key takes the rest, so " - Live at
// Home" stays in the title. A track number takes digits: "03Song" splits after "03" without a
// separator, and "Intro-Song" does not match. Values are trimmed, one left empty is dropped (ALBUM
// in "A -  - T"), and a key named twice keeps its first value.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatReads,
    ::testing::Values(
        Read{"%tracknumber% - %artist% - %title%", "03 - Artist - Title",
             Fields{{"TRACKNUMBER", {"03"}}, {"ARTIST", {"Artist"}}, {"TITLE", {"Title"}}}},
        Read{"%tracknumber% - %artist% - %title%", "03 - Artist - Title - Live at Home",
             Fields{{"TRACKNUMBER", {"03"}}, {"ARTIST", {"Artist"}}, {"TITLE", {"Title - Live at Home"}}}},
        Read{"%tracknumber%. %artist% – %title%", "07. Björk – Jóga ☃",
             Fields{{"TRACKNUMBER", {"07"}}, {"ARTIST", {"Björk"}}, {"TITLE", {"Jóga ☃"}}}},
        Read{"%tracknumber% %_% - %title%", "05 xyz - Song", Fields{{"TRACKNUMBER", {"05"}}, {"TITLE", {"Song"}}}},
        Read{"%tracknumber%%title%", "03Song", Fields{{"TRACKNUMBER", {"03"}}, {"TITLE", {"Song"}}}},
        Read{"%tracknumber%-%title%", "Intro-Song", std::nullopt},
        Read{"%tracknumber% - %title%", "Song without number", std::nullopt},
        Read{"%artist% - %title%", "ArtistTitle", std::nullopt},
        Read{"%artist% - %album% - %title%", "A -  - T", Fields{{"ARTIST", {"A"}}, {"TITLE", {"T"}}}},
        Read{"%artist%-%title%", " Spaced  -  Out ", Fields{{"ARTIST", {"Spaced"}}, {"TITLE", {"Out"}}}},
        Read{"%artist%/%album%/%tracknumber% %title%", "Artist/Album/01 Song",
             Fields{{"ARTIST", {"Artist"}}, {"ALBUM", {"Album"}}, {"TRACKNUMBER", {"01"}}, {"TITLE", {"Song"}}}},
        Read{"%artist% - %title% (%artist%)", "A - T (B)", Fields{{"ARTIST", {"A"}}, {"TITLE", {"T"}}}},
        Read{"%title% [%_%]", "Song [Live]", Fields{{"TITLE", {"Song"}}}},
        Read{"100%% %title%", "100% Pure", Fields{{"TITLE", {"Pure"}}}},
        Read{"%title%", "", Fields{}}));

TEST(NameFormat, WhatItWritesItReadsBack) {
  std::string error;
  const std::optional<NameFormat> format = parseNameFormat("%discnumber%/%tracknumber% - %artist% - %title%", error);
  ASSERT_TRUE(format) << error;
  EXPECT_EQ(format->folderDepth(), 1u);
  // The numbers have two digits already, because "2" would come back as "02", and neither artist
  // contains " - ". The last title may hold it: in "01/01 - 日本語 - - - -" the artist ends at the
  // first " - " after it, which leaves "- - -" for the title.
  for (const Fields& fields : {Fields{{"DISCNUMBER", {"02"}}, {"TRACKNUMBER", {"11"}}, {"ARTIST", {"Sigur Rós"}},
                                      {"TITLE", {"Hoppípolla - Edit"}}},
                               Fields{{"DISCNUMBER", {"01"}}, {"TRACKNUMBER", {"01"}}, {"ARTIST", {"日本語"}},
                                      {"TITLE", {"- - -"}}}}) {
    const std::string name = formatTag(*format, tagOf(fields), slashesOut);
    EXPECT_EQ(matchNameFormat(*format, name), fields) << name;
  }
}

TEST(NameFormat, RefusesFormatsItCannotUse) {
  // In turn: a key that is not closed, a slash inside a key, no key, and an escaped percent sign,
  // which does not count as one.
  for (const std::string bad : {"%artist", "%ar/tist% x", "no keys at all", "50%% off"}) {
    std::string error;
    EXPECT_FALSE(parseNameFormat(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  std::string error;
  const std::optional<NameFormat> skipping = parseNameFormat("%_% %title%", error);
  ASSERT_TRUE(skipping);
  EXPECT_TRUE(skipping->hasSkip());
  EXPECT_FALSE(parseNameFormat("%title%", error)->hasSkip());
}

}  // namespace
