/*
 * Splits and joins at the first slash: "1/2/3" becomes "1" and "2/3" and joins back unchanged,
 * while "3/" comes back as "3".
 */
#include "formats/common/numberpair.h"

NumberPair splitNumberPair(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {std::string(text), {}};
  return {std::string(text.substr(0, slash)), std::string(text.substr(slash + 1))};
}

std::string joinNumberPair(const NumberPair& pair) {
  return pair.total.empty() ? pair.number : pair.number + "/" + pair.total;
}

// The pointer leads into pair, so writing through it changes the pair itself.
std::string* pairPart(NumberPair& pair, const NumberPairKeys& keys, std::string_view key) {
  if (key == keys.number) return &pair.number;
  if (key == keys.total) return &pair.total;
  return nullptr;
}
