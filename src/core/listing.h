// What the folder scan and the file list share with the command-line lister: which files are picked,
// what a row holds, how its duration reads.
#pragma once

#include <cstdint>
#include <string>

#include "core/dispatch.h"

// A folder entry is handed over when a row takes its extension and it holds any bytes.
bool isScanCandidate(const std::string& fileName, std::int64_t size);

// The list entry of the file's row; notThisFormat when no row takes the file or its type is switched off.
RowResult takeListEntry(const TagDispatch& dispatch, const config& settings, const std::string& fileName,
                        ListEntry& entry);

// Play time rounded to whole seconds, a half going to the even neighbour.
std::int64_t roundedSeconds(double seconds);
// Whole minutes, ":", two-digit seconds: 0:00, 1:05, 60:00.
std::string durationText(std::int64_t seconds);
