// The dispatch row a row target works on (FUZZ_EXTENSION names it) and the checks its results share.
#pragma once

#include <cmath>
#include <string>

#include "fuzzfile.h"
#include "platform/messages.h"
#include "utf8check.h"
#include "core/dispatch.h"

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
