/*
 * Maps comment names to tag keys and decides which comments count as text fields. A comment is
 * split at its first "=", its name upper-cased and looked up among the other spellings, and image
 * names are then refused. Reading and the check before writing both go through vorbisFieldKey, so
 * they agree on what a field is.
 */
#include "formats/ogg/vorbiskeys.h"

#include <algorithm>

#include "formats/common/tag.h"

const std::array<VorbisCountPair, 2> VorbisCountPairs = {{{"TRACKNUMBER", "TRACKTOTAL"}, {"DISCNUMBER", "DISCTOTAL"}}};

namespace {

struct Spelling {
  std::string_view name;  // upper-cased
  std::string_view key;
};

constexpr std::array<Spelling, 3> otherSpellings = {{
    {"ALBUM ARTIST", "ALBUMARTIST"},
    {"TOTALTRACKS", "TRACKTOTAL"},
    {"TOTALDISCS", "DISCTOTAL"},
}};

// Names whose comments are images: never fields, and left as they are by every field edit.
constexpr std::array<std::string_view, 2> imageNames = {"METADATA_BLOCK_PICTURE", "COVERART"};

}  // namespace

std::optional<std::string_view> vorbisCommentName(std::string_view comment) {
  const std::size_t equals = comment.find('=');
  // A comment such as "=x" has an empty name, which is not the same as none; vorbisFieldKey
  // refuses both.
  if (equals == std::string_view::npos) return std::nullopt;
  return comment.substr(0, equals);
}

std::string_view vorbisCommentValue(std::string_view comment) {
  const std::size_t equals = comment.find('=');
  // Later "=" signs belong to the value: "A=B=C" gives "B=C".
  return equals == std::string_view::npos ? std::string_view() : comment.substr(equals + 1);
}

std::string vorbisCommentKey(std::string_view name) {
  const std::string upper = tagKey(name);
  const auto spelling =
      std::find_if(otherSpellings.begin(), otherSpellings.end(), [&](const Spelling& s) { return s.name == upper; });
  return spelling == otherSpellings.end() ? upper : std::string(spelling->key);
}

std::optional<std::string> vorbisFieldKey(std::string_view comment) {
  const std::optional<std::string_view> name = vorbisCommentName(comment);
  if (!name || name->empty()) return std::nullopt;
  std::string key = vorbisCommentKey(*name);
  if (std::find(imageNames.begin(), imageNames.end(), key) != imageNames.end()) return std::nullopt;
  return key;
}

bool vorbisStoresKey(std::string_view key) {
  const bool printable = std::all_of(key.begin(), key.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7D && c != '=';
  });
  // The added "=" makes the key a comment that vorbisFieldKey can judge; that also refuses an
  // empty key, which all_of lets through.
  return printable && vorbisFieldKey(std::string(key) + "=").has_value();
}
