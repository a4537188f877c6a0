// Tags to file names: the new name of each file from the format, the clashes between the names
// (an existing file, two files of the selection to one name) and the order the renames run in, so that
// a file may take the name another one of the selection leaves.
#pragma once

#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/nameformat.h"

struct RenameOptions {
  NameFormat format;
  bool windowsSafe = false;
};

// The file's new path from its tag: the format below the file's folder plus the old extension.
PlannedFile planRename(const std::string& path, const RenameOptions& options);
void settleRenames(std::vector<PlannedFile>& files);
BatchStep renameStep(const std::vector<PlannedFile>& files);

// The value as it may stand in a file name.
std::string nameSafeValue(const std::string& value, bool windowsSafe);
// The path's folder with its '/', empty for a bare name; and the name's extension with its dot, empty
// when it has none (a name starting with its only dot has none).
std::string folderOf(const std::string& path);
std::string extensionOf(const std::string& path);
