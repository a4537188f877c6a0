// The shell's "open": hands a file or a web address to the program the desktop associates with it.
#pragma once

#include <functional>
#include <string>

class QUrl;

// Returns at once; false when the desktop found nothing to open it with.
bool shellOpenFile(const std::string& path);
bool shellOpenUrl(const std::string& address);

// Test seam: replaces the desktop's opener (an empty one restores it); gives back the one replaced.
using ShellOpener = std::function<bool(const QUrl&)>;
ShellOpener setShellOpener(ShellOpener opener);
