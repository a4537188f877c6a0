// What a file's new content must take over from the old file besides its bytes.
#pragma once

#include <sys/stat.h>

namespace fileattributes {

// Gives copy the owner, group, mode bits and extended attributes of original (whose status is
// given), as far as this process may set them. Where the owner cannot be kept, setuid and setgid
// are cleared; where the group cannot, setgid is cleared and the group gets no more than the others.
// Fails when the original has a POSIX ACL the copy cannot get: the copy would be open to more users.
bool copy(int original, const struct stat& status, int copy);

}  // namespace fileattributes
