#include "core/listing.h"

#include <cfenv>
#include <cmath>

#include "platform/files.h"

bool isScanCandidate(const std::string& fileName, std::int64_t size) {
  return size > 0 && IsAudioExtension(lowerExtension(fileName));
}

RowResult takeListEntry(const TagDispatch& dispatch, const config& settings, const std::string& fileName,
                        ListEntry& entry) {
  entry = {};
  const FormatRow* row = dispatch.rowFor(fileName);
  if (row == nullptr || !settings.lists(row->declaration->settingsKey)) return RowResult::notThisFormat();
  // The readers of one entry open and read the same file again and again: one open, each block once.
  const FileReadScope scope(fileName);
  return row->listEntry(fileName, entry);
}

std::int64_t roundedSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  if (seconds > 9e15) return static_cast<std::int64_t>(9e15);
  return static_cast<std::int64_t>(std::nearbyint(seconds));  // default rounding: half to even
}

std::string durationText(std::int64_t seconds) {
  const std::int64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}
