// Case changes and replacements of tag values, letters of every script alike.
#include <gtest/gtest.h>

#include "core/textcase.h"
#include "core/textreplace.h"

namespace {

struct CaseChange {
  std::string text;
  CaseMode mode;
  std::string changed;
};

void PrintTo(const CaseChange& change, std::ostream* out) { *out << change.text; }

class ChangeCase : public ::testing::TestWithParam<CaseChange> {};

TEST_P(ChangeCase, OfEveryLetter) {
  EXPECT_EQ(changeCase(GetParam().text, GetParam().mode, defaultSmallWords()), GetParam().changed);
}

// Title case lowers small words such as "OF" but raises the first word, the first after a bracket
// and the closing "for"; an apostrophe starts no new word. Lower case ends a Greek word in "ς".
// Sentence case raises just the first letter, past an opening quote, and not the word after a full
// stop. A byte that is not UTF-8 is kept, and the letters behind it still change.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeCase,
    ::testing::Values(CaseChange{"the END of the world", CaseMode::title, "The End of the World"},
                      CaseChange{"a tale OF two cities (live in paris)", CaseMode::title,
                                 "A Tale of Two Cities (Live in Paris)"},
                      CaseChange{"don't stop me now", CaseMode::title, "Don't Stop Me Now"},
                      CaseChange{"ÉCOLE ÜBER ÅNGSTRÖM", CaseMode::title, "École Über Ångström"},
                      CaseChange{"what is it for", CaseMode::title, "What Is It For"},
                      CaseChange{"   ", CaseMode::title, "   "},
                      CaseChange{"björk – jóga", CaseMode::upper, "BJÖRK – JÓGA"},
                      CaseChange{"ΣΩΚΡΆΤΗΣ Straße", CaseMode::lower, "σωκράτης straße"},
                      CaseChange{"\"HELLO\" WORLD. AGAIN", CaseMode::sentence, "\"Hello\" world. again"},
                      CaseChange{"bad\xFF byte", CaseMode::upper, "BAD\xFF BYTE"}));

TEST(ChangeCase, KeepsTheSmallWordsGiven) {
  // A given list takes the place of the default one, so "the" is raised here. Its entries match in
  // any case, and "AT" is still written as "at".
  EXPECT_EQ(changeCase("live AT the apollo", CaseMode::title, {"AT"}), "Live at The Apollo");
  EXPECT_EQ(changeCase("live at the apollo", CaseMode::title, {}), "Live At The Apollo");
}

// In the rows, the first flag makes the search text a regular expression and the second ignores
// case.
struct Replacement {
  TextReplacement replacement;
  std::string text;
  std::string replaced;
};

void PrintTo(const Replacement& replacement, std::ostream* out) { *out << replacement.replacement.from; }

class Replace : public ::testing::TestWithParam<Replacement> {};

TEST_P(Replace, EveryOccurrence) {
  std::string error;
  const std::optional<TextReplacer> replacer = TextReplacer::make(GetParam().replacement, error);
  ASSERT_TRUE(replacer) << error;
  EXPECT_EQ(replacer->apply(GetParam().text), GetParam().replaced);
}

// Without the first flag both texts are literal: "a.c" leaves "abc" alone and "$1" is written out.
// With it, "$2 by $1" puts in the groups found. Ignoring case covers letters beyond ASCII, as
// "bjÖrk" shows.
INSTANTIATE_TEST_SUITE_P(
    Table, Replace,
    ::testing::Values(Replacement{{"feat.", "ft.", false, false}, "A feat. B feat. C", "A ft. B ft. C"},
                      Replacement{{"FEAT.", "ft.", false, false}, "A feat. B", "A feat. B"},
                      Replacement{{"FEAT.", "$1 (x)", false, true}, "A Feat. B", "A $1 (x) B"},
                      Replacement{{"BJÖRK", "Björk", false, true}, "björk & bjÖrk", "Björk & Björk"},
                      Replacement{{"a.c", "-", false, false}, "abc a.c", "abc -"},
                      Replacement{{"^(.*) - (.*)$", "$2 by $1", true, false}, "Artist - Title", "Title by Artist"},
                      Replacement{{"[0-9]+", "#", true, false}, "track 12 of 20", "track # of #"},
                      Replacement{{"REMIX", "Mix", true, true}, "(remix) Remix", "(Mix) Mix"}));

TEST(Replace, RefusesWhatItCannotSearch) {
  std::string error;
  EXPECT_FALSE(TextReplacer::make({"", "x", false, false}, error));
  EXPECT_FALSE(error.empty());
  // Emptied so that the message of the first refusal cannot satisfy the check on the second.
  error.clear();
  EXPECT_FALSE(TextReplacer::make({"(unclosed", "x", true, false}, error));
  EXPECT_FALSE(error.empty());
}

TEST(TidySpaces, TrimsAndCollapses) {
  EXPECT_EQ(tidySpaces("  a   b \t c  "), "a b c");
  EXPECT_EQ(tidySpaces("   "), "");
  EXPECT_EQ(tidySpaces("ab"), "ab");
}

}  // namespace
