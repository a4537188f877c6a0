/*
 * Checks the text conversions by comparing exact bytes, with every string on the "Ansi" side
 * written as UTF-8. The conversions read UTF-16, ISO-8859-1 and eight-bit text of unknown
 * encoding, and the remaining tests cover trimming, cutting and strict number parsing. The tests
 * share no state, and the string literals give bytes as hex escapes where the exact encoding
 * matters.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

TEST(Text, Utf16RoundTripKeepsEveryCharacter) {
  const std::u16string samples[] = {u"plain", u"\u00FF\u01FF\u4EFF", u"\U0001F3B5 note", u"Ærø"};
  for (const auto& sample : samples) EXPECT_EQ(ansiToUtf16(utf16ToAnsi(sample)), sample);
  EXPECT_EQ(utf16ToAnsi(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
}

TEST(Text, LoneSurrogateBecomesReplacementCharacter) {
  // The literal is split because the "a" would otherwise be read as another hex digit of the
  // escape before it.
  EXPECT_EQ(utf16ToAnsi(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD" "a");
}

TEST(Text, Latin1ReadsC1RangeAsWindows1252) {
  EXPECT_EQ(latin1ToAnsi("\x80\xE9\xFF"), "\xE2\x82\xAC\xC3\xA9\xC3\xBF");
  EXPECT_EQ(ansiToLatin1("caf\xC3\xA9"), std::optional<std::string>("caf\xE9"));
  EXPECT_EQ(ansiToLatin1("\xE2\x82\xAC"), std::nullopt);  // the euro sign has no ISO-8859-1 byte
  EXPECT_EQ(ansiToLatin1("\xE4\xB8\xAD"), std::nullopt);
}

TEST(Text, EightBitTextKeepsUtf8AndReadsTheRestAsWindows1252) {
  EXPECT_EQ(eightBitToAnsi("caf\xC3\xA9"), "caf\xC3\xA9");
  // A lone 0xE9 starts a sequence that never completes, so the text is not UTF-8 and is read as
  // Windows-1252.
  EXPECT_EQ(eightBitToAnsi("caf\xE9"), "caf\xC3\xA9");
}

TEST(Text, Utf8PrefixStopsAtBrokenOrCutSequence) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "abc"},
      {"a\xC3\xA9z", "a\xC3\xA9z"},
      {"\xF0\x9F\x8E\xB5!", "\xF0\x9F\x8E\xB5!"},
      {"ab\xE4\xB8", "ab"},       // cut by the end
      {"ab\xC3(cd", "ab"},        // following byte outside 0x80-0xBF
      {"x\xFFy", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8PrefixToAnsi(c.in), c.out) << c.in;
}

TEST(Text, TrimAndCut) {
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  EXPECT_EQ(trimText(std::string("\0 \t a b \x1F\x20", 9)), "a b");
  EXPECT_EQ(trimText("   "), "");
  // Fields come zero-filled to a fixed size; zeros inside the text stay.
  for (const std::size_t zeros : {0, 7, 8, 9, 16, 489}) {
    EXPECT_EQ(trimText(std::string("Song\0 1", 7) + std::string(zeros, '\0')), std::string("Song\0 1", 7)) << zeros;
    EXPECT_EQ(trimText(std::string(zeros, '\0')), "") << zeros;
    EXPECT_EQ(trimText("x" + std::string(zeros, '\0') + "y"), "x" + std::string(zeros, '\0') + "y") << zeros;
  }
  EXPECT_EQ(cutText("abc\xC3\xA9", 4), "abc");  // would split the two-byte character
  EXPECT_EQ(cutText("abc\xC3\xA9", 5), "abc\xC3\xA9");
  EXPECT_EQ(cutText("\xE4\xB8\xAD\xE4\xB8\xAD", 5), "\xE4\xB8\xAD");
}

TEST(Text, ReadIntegerIsStrict) {
  // Hexadecimal may fill all 32 bits, so $FFFFFFFF gives -1, while decimal 2147483648 is out of
  // range. Leading blanks pass, trailing ones do not.
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"12", 12},     {" 12", 12},    {"+7", 7},          {"-3", -3},          {"$0C", 12},
      {"0x10", 16},   {"x1f", 31},    {"12a", {}},        {"", {}},            {" ", {}},
      {"12 ", {}},    {"3/12", {}},   {"2147483647", 2147483647},               {"2147483648", {}},
      {"-2147483648", INT32_MIN},     {"$FFFFFFFF", -1},  {"$100000000", {}},  {"0x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(readInteger(c.text), c.value) << '"' << c.text << '"';
}
