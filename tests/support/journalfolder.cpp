/*
 * Points XDG_STATE_HOME at a fresh temporary folder for the object's life and puts the old setting
 * back afterwards; in between it lists the journal's files or plants a record among them.
 */
#include "journalfolder.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/savejournal.h"

// Where flushing the journal costs nothing.
JournalFolder::JournalFolder() : state_(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "") {
  // Copied before setenv, which may invalidate the pointer getenv gave.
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

std::string JournalFolder::placeRecord(const std::vector<std::uint8_t>& bytes) const {
  // No process has this id: it is above the largest the kernel gives.
  const std::string name = std::to_string(INT32_MAX) + "-0-1.rec";
  // A test may place a record before any save has made the folder.
  std::filesystem::create_directories(journalFolder());
  writeBytes(journalFolder() + "/" + name, Bytes(bytes.begin(), bytes.end()));
  return name;
}
