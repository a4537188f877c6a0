#include "journalfolder.h"

#include <cstdlib>
#include <filesystem>

#include "platform/savejournal.h"

// Where flushing the journal costs nothing.
JournalFolder::JournalFolder() : state_(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "") {
  if (const char* previous = std::getenv("XDG_STATE_HOME")) previous_ = previous;
  ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
}

JournalFolder::~JournalFolder() {
  if (previous_) ::setenv("XDG_STATE_HOME", previous_->c_str(), 1);
  else ::unsetenv("XDG_STATE_HOME");
}

std::vector<std::string> JournalFolder::files() const {
  return std::filesystem::is_directory(journalFolder()) ? folderNames(journalFolder()) : std::vector<std::string>{};
}
