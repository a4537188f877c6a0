// Renaming a file without ever replacing another: the one system call that refuses an existing name,
// or a new hard link and the removal of the old name where the file system lacks that call.
#pragma once

#include <string>

// Gives the file at from the name to, in one step that fails when to exists. A name that differs only
// in case from the file's own (on a file system that ignores case) goes by way of a name of its own.
// 0 when done, else the errno of the failure (EEXIST when another file has the name).
int renameWithoutReplacing(const std::string& from, const std::string& to);
