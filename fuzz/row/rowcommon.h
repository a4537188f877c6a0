// The dispatch row a row target works on (FUZZ_EXTENSION names it) and the checks its results share.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "fuzzfile.h"
#include "platform/messages.h"
#include "utf8check.h"
#include "core/dispatch.h"
#include "formats/common/tag.h"

inline const FormatRow& fuzzedRow() {
  static TagDispatch dispatch;
  static const FormatRow* row = [] {
    // Messages of the ".wma" row would flood the fuzzer's output.
    setMessageSink([](MessageKind, const std::string&) { return false; });
    return dispatch.rowFor(std::string("file") + FUZZ_EXTENSION);
  }();
  fuzzCheck(row != nullptr, "the row of " FUZZ_EXTENSION " exists");
  return *row;
}

// The Ogg Vorbis row shows its vendor string, which a file may hold in any bytes, as Copyright.
constexpr bool isRawField(std::size_t field) {
  return std::string_view(FUZZ_EXTENSION) == ".ogg" && field == 7;
}

inline void checkTagText(const audiotag& tag) {
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    if (!isRawField(i)) fuzzCheck(wellFormedUtf8(audiotagField(tag, i)), "tag texts are well-formed UTF-8");
}

// The text with every byte outside printable ASCII as \xNN, for the report of a broken check.
inline std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      constexpr char digits[] = "0123456789ABCDEF";
      out += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
    }
  }
  return out;
}

inline void checkUtf8(std::string_view text, std::string_view what) {
  if (!wellFormedUtf8(text)) std::fprintf(stderr, "not UTF-8: \"%s\"\n", escaped(text).c_str());
  fuzzCheck(wellFormedUtf8(text), what);
}

// The shape every whole tag has: each key once, in its upper-cased form, with at least one value, every
// value well-formed UTF-8. A key is the file's own name for a field that has no unified one, in
// whatever bytes the file spells it.
inline void checkWholeTag(const Tag& tag) {
  for (std::size_t i = 0; i < tag.fields.size(); ++i) {
    const TagField& field = tag.fields[i];
    if (field.key.empty() || tagKey(field.key) != field.key) {
      std::fprintf(stderr, "key: \"%s\"\n", escaped(field.key).c_str());
      fuzzCheck(false, "keys are upper case and not empty");
    }
    fuzzCheck(!field.values.empty(), "a field has values");
    for (const std::string& value : field.values) checkUtf8(value, "values are well-formed UTF-8");
    for (std::size_t k = 0; k < i; ++k) fuzzCheck(tag.fields[k].key != field.key, "each key is one field");
  }
}
