// Files and checks shared by the fuzz targets. Inputs live in memory (memfd or tmpfs), so millions
// of runs never touch the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A memory-backed file whose content each input replaces; readers open it by its /proc path.
class MemoryFile {
public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Makes data the whole content and gives the path to open it by.
  const std::string& hold(const std::uint8_t* data, std::size_t size);

private:
  int fd_ = -1;
  std::string path_;
};

// A file of a given name in a tmpfs folder of its own, for operations that write a "~" file
// beside the target and rename it. The saves keep their journal in a tmpfs folder of its own too.
class ScratchFile {
public:
  explicit ScratchFile(const std::string& name);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Writes a fresh file holding data and gives its path.
  const std::string& hold(const std::uint8_t* data, std::size_t size);
  const std::string& path() const { return path_; }
  std::string contents() const;
  // True when anything but the file itself lies in the folder (a "~" file left behind), or a
  // record in the journal.
  bool hasLeftovers() const;

private:
  std::string folder_;
  std::string path_;
  std::string stateFolder_;
};

// Stops the run with a message when a property of the code under test does not hold.
void fuzzCheck(bool holds, std::string_view what);
