/*
 * Maps APE item keys to unified keys and back through two tables, one for items holding a number
 * with its total and one for plain names. Item keys match in any letter case, unified keys only
 * exactly. apeFieldKey does not look at the number pairs, so apeNumberPairOf has to be asked
 * first.
 */
#include "formats/ape/apekeys.h"

#include <algorithm>
#include <array>

#include "formats/common/tag.h"
#include "platform/text.h"

namespace {

struct ApeKeyName {
  const char* itemKey;
  const char* key;
};
// The first name of a key is the one written for a new item.
constexpr ApeKeyName keyNames[] = {
    {"Title", "TITLE"},         {"Artist", "ARTIST"},       {"Album", "ALBUM"},
    {"Album Artist", "ALBUMARTIST"}, {"Year", "DATE"},      {"Genre", "GENRE"},
    {"Comment", "COMMENT"},     {"Copyright", "COPYRIGHT"}, {"Composer", "COMPOSER"},
    {"Lyrics", "LYRICS"},       {"Publisher", "PUBLISHER"}, {"Label", "PUBLISHER"},
    {"Catalog", "CATALOGNUMBER"},
};

struct ApeNumberPair {
  const char* itemKey;
  NumberPairKeys keys;
};
constexpr ApeNumberPair numberPairs[] = {{"Track", trackPairKeys}, {"Disc", discPairKeys}};

bool sameItemKey(std::string_view one, std::string_view other) { return equalsIgnoringAsciiCase(one, other); }

}  // namespace

std::optional<NumberPairKeys> apeNumberPairOf(std::string_view itemKey) {
  for (const ApeNumberPair& pair : numberPairs)
    if (sameItemKey(itemKey, pair.itemKey)) return pair.keys;
  return std::nullopt;
}

// Two item keys can share a unified key: "Publisher" and "Label" both read as PUBLISHER.
std::string apeFieldKey(std::string_view itemKey) {
  for (const ApeKeyName& name : keyNames)
    if (sameItemKey(itemKey, name.itemKey)) return name.key;
  return tagKey(itemKey);
}

// Both keys of a pair give the same item key, because one item holds the number and the total.
std::string apeItemKeyFor(std::string_view key) {
  for (const ApeNumberPair& pair : numberPairs)
    if (key == pair.keys.number || key == pair.keys.total) return pair.itemKey;
  for (const ApeKeyName& name : keyNames)
    if (key == name.key) return name.itemKey;
  return std::string(key);
}

bool isApeItemKey(std::string_view itemKey) {
  constexpr std::array<std::string_view, 4> reserved = {"id3", "tag", "oggs", "mp+"};
  if (itemKey.size() < 2 || itemKey.size() > 255) return false;
  if (!std::all_of(itemKey.begin(), itemKey.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) return false;
  // The reserved words are lower case, so the key is lowered first and "TAG" or "OggS" is refused
  // too.
  return std::find(reserved.begin(), reserved.end(), lowerAscii(itemKey)) == reserved.end();
}
