// The check of every save before it commits: the audio of the new content, as the file's row locates
// it, has the checksum the file's audio had before the save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fileeditsession.h"

struct RowDeclaration;

// On unless turned off (the window's setting, velmora-tag's --no-verify); for every save of the process.
void setAudioCheck(bool on);
bool audioCheckOn();

// The checksum of the audio of the file the descriptor has open, as the row locates it; nothing when
// the file cannot be read or its audio cannot be found.
std::optional<std::uint64_t> audioChecksum(const RowDeclaration& row, int fd);

// Makes the session refuse new content whose audio differs from the file's as the save found it, or
// cannot be found, noting why. Nothing when the check is off, the row locates no audio or the session
// has a check.
void checkAudioOfSave(const FileEditSession& session, const RowDeclaration& row);
