// Renaming a file of a batch, and renaming it back: never over another file, with the folders the new
// name needs made on the way and removed again when they are left empty.
#pragma once

#include <string>

#include "core/batchedit.h"

// Gives the file the new path; changed then names it there and tells where it came from.
RowResult renameFile(const std::string& from, const std::string& to, ChangedFile& changed);
// Takes the file's rename back; the folders made for it go when nothing else is in them.
RowResult renameBack(const ChangedFile& file, ChangedFile& restored);
