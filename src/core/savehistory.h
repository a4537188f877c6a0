// The history of saves: for each save, what it took from the file (the keys and pictures it
// changed, as they were), kept on disk so that a save can be undone after a restart. It lives in
// $XDG_STATE_HOME/velmora/history, bounded by size and age (oldest first), and is kept only while
// the save journal is on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tagsave.h"
#include "platform/fileidentity.h"

struct HistoryLimits {
  std::int64_t bytes = std::int64_t{256} << 20;
  int days = 30;
};
void setHistoryLimits(const HistoryLimits& limits);

struct KeptSave {
  std::string record;           // the file that keeps it
  std::int64_t savedAt = 0;     // nanoseconds since 1970
  FileIdentity after;           // the file as the save left it
  SavedTag saved;
};

// Keeps what the save of the file took; called under the save's lock once the file is written. A
// failure to keep it costs only the undo, never the save.
void keepSave(const std::string& path, const SavedTag& saved);
// The saves of the file kept, the newest first.
std::vector<KeptSave> keptSavesOf(const std::string& path);
// Whether any save of the file is kept; no record is read.
bool hasKeptSave(const std::string& path);
bool forgetSave(const KeptSave& kept);
// The file is again as the kept save left it (the saves after it undone): its identity now.
bool restampSave(const KeptSave& kept, const std::string& path);
// Drops the saves older than the limit's days, then the oldest until the rest fits its size.
void pruneHistory();
std::string historyFolder();
