// A save journal of the calling test's own, in a fresh folder, so that the records of test programs
// running beside it stay out of what it looks at; the previous folder comes back when it goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testfiles.h"

class JournalFolder {
public:
  JournalFolder();
  ~JournalFolder();
  JournalFolder(const JournalFolder&) = delete;
  JournalFolder& operator=(const JournalFolder&) = delete;

  // The state folder the journal is under (XDG_STATE_HOME of the test, and of the programs it runs).
  const std::string& stateFolder() const { return state_.path(); }
  // The names of the files in the journal folder, sorted.
  std::vector<std::string> files() const;
  // Places a record as a save whose process is gone would have left it; its name.
  std::string placeRecord(const std::vector<std::uint8_t>& bytes) const;

private:
  TempFolder state_;
  std::optional<std::string> previous_;
};
