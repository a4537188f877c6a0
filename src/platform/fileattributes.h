// What a file's new content must take over from the old file besides its bytes.
#pragma once

#include <sys/stat.h>

namespace fileattributes {

// Gives copy the owner and group of the original (whose status is given); false when this process
// may not, and the copy then belongs to someone else than the original.
bool keepOwner(const struct stat& status, int copy);
// Gives copy, which has the original's owner and group, its mode bits and the extended attributes
// this process may set. Fails when the original has a POSIX ACL the copy cannot get: the copy would
// be open to more users.
bool copy(int original, const struct stat& status, int copy);

}  // namespace fileattributes
