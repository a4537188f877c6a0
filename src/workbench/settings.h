// The program's one settings record and its store: QSettings("Quenmar", "Velmora"), group "Settings".
#pragma once

#include <string>
#include <vector>

#include "core/config.h"

extern config AppConfig;

// Reads "path", "archive", each row's flag, "askBeforeDiscardingEdits", "verifyAudio", the history's
// "historyMegabytes" and "historyDays" and the list's options; a missing value, or one of the wrong type, takes its default. When the store
// cannot be read, the record keeps what the caller put in.
void LoadConfig(config& settings);
// Writes all of them; when the store cannot be opened nothing is written and nothing is reported.
void SaveConfig(const config& settings);

// The formats last used in a dialog of the Convert menu, newest first; at most ten are kept.
std::vector<std::string> loadFormatHistory(const std::string& dialog);
void rememberFormat(const std::string& dialog, const std::string& format);
