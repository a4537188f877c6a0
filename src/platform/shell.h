// Hands a document, web address or program to the desktop and returns at once; tests install a
// handler that records the requests instead.
#pragma once

#include <functional>
#include <string>

struct ShellRequest {
  enum class Kind { Open, OpenFile, Start };
  Kind kind = Kind::Open;
  // Open: a file path or an address with its scheme ("https:", "mailto:"). OpenFile: a file path,
  // never taken for an address. Start: a program path.
  std::string target;
  // Start only: the one argument, passed whole.
  std::string argument;
};

// Answers whether the request was handed over.
using ShellHandler = std::function<bool(const ShellRequest& request)>;

// Installs a handler and gives back the one it replaces; an empty handler restores the desktop.
ShellHandler setShellHandler(ShellHandler handler);

// Opens a file or address with the user's default viewer, browser or mail program.
bool shellOpen(const std::string& target);
// The same through the desktop's opener, whose outcome counts: failed runs later on this thread when
// the opener cannot start or ends with a failure status (no browser set up, say). Returns at once.
void shellOpenWatched(const std::string& target, std::function<void()> failed);
// The opener program of shellOpenWatched, "xdg-open" unless set; gives back the one it replaces.
std::string setDesktopOpener(std::string program);
// Opens a file with the program the desktop associates with it.
bool shellOpenFile(const std::string& path);
// Starts a program with one argument (which may be empty), never through a shell.
bool shellStart(const std::string& program, const std::string& argument);
