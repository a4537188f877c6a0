// A number stored together with its total in one text ("3/12"): the APE Track and Disc items, the ASF
// WM/PartOfSet attribute. The whole tag reads it as two keys and writes the two back together.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct NumberPair {
  std::string number;
  std::string total;
};

// The two unified keys of one stored pair.
struct NumberPairKeys {
  const char* number;
  const char* total;
};
inline constexpr NumberPairKeys trackPairKeys{"TRACKNUMBER", "TRACKTOTAL"};
inline constexpr NumberPairKeys discPairKeys{"DISCNUMBER", "DISCTOTAL"};

// The text before and after the first "/"; no total when there is no "/".
NumberPair splitNumberPair(std::string_view text);
// "3/12", "3" without a total, "/12" without a number, empty when both are: a total is kept even
// when the number is not there.
std::string joinNumberPair(const NumberPair& pair);

// The part of the pair the key names (the number or the total); nothing for a key of neither.
std::string* pairPart(NumberPair& pair, const NumberPairKeys& keys, std::string_view key);
