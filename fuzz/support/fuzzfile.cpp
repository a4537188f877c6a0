/*
 * Gives the fuzz targets real paths for inputs held in memory, and ends the process when the setup
 * or a checked property fails. Both hold methods replace the whole content through writeWhole and
 * return a path that stays the same for the object's life, so a result read from it belongs to the
 * latest input only. The scratch variant also redirects the process's state folder, and counts
 * folder entries to find what a save left behind.
 */
#include "fuzzfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

[[noreturn]] void setupFailed(const char* what) {
  std::perror(what);
  std::abort();
}

// pwrite may take fewer bytes than asked, so the loop continues from done. A result of 0 is fatal
// too, as it would otherwise loop forever.
void writeWhole(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) setupFailed("writing a fuzz input");
    done += static_cast<std::size_t>(n);
  }
}

std::string scratchRoot() {
  if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
  return std::filesystem::temp_directory_path().string();
}

// mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
std::string madeFolder(const std::string& kind) {
  std::string pattern = scratchRoot() + "/velmora-fuzz-" + kind + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) setupFailed("mkdtemp");
  return pattern;
}

// The entries of a folder but "." and ".."; -1 when it can not be read.
int entriesOf(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return -1;
  int entries = 0;
  while (const dirent* entry = ::readdir(folder))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++entries;
  ::closedir(folder);
  return entries;
}

}  // namespace

MemoryFile::MemoryFile() {
  fd_ = ::memfd_create("velmora-fuzz", MFD_CLOEXEC);
  if (fd_ < 0) setupFailed("memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

const std::string& MemoryFile::hold(const std::uint8_t* data, std::size_t size) {
  // Without this cut, a shorter input would keep the tail of a longer one before it.
  if (::ftruncate(fd_, 0) != 0) setupFailed("ftruncate");
  writeWhole(fd_, data, size);
  return path_;
}

// path_ is built from folder_, which works because the class declares folder_ first. The variable
// is set for the whole process, so it must be in place before a save looks up its state folder.
ScratchFile::ScratchFile(const std::string& name)
    : folder_(madeFolder("")), path_(folder_ + "/" + name), stateFolder_(madeFolder("state-")) {
  ::setenv("XDG_STATE_HOME", stateFolder_.c_str(), 1);
}

ScratchFile::~ScratchFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  std::filesystem::remove_all(stateFolder_, ignored);
}

const std::string& ScratchFile::hold(const std::uint8_t* data, std::size_t size) {
  // Opened by name each time, since a save may have renamed another file into this place or a run
  // may have left none.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) setupFailed("creating a scratch file");
  writeWhole(fd, data, size);
  ::close(fd);
  return path_;
}

std::string ScratchFile::contents() const {
  std::ifstream in(path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exactly one entry is expected, so a missing file (0) or an unreadable folder (-1) counts as a
// leftover too. For the journal, -1 just means that no folder can be read there, and passes.
bool ScratchFile::hasLeftovers() const {
  const int journalRecords = entriesOf(stateFolder_ + "/velmora/journal");
  return entriesOf(folder_) != 1 || journalRecords > 0;
}

// The text is a view that need not end in a null, hence the explicit length. abort is what makes
// the fuzzer record the input as a crash.
void fuzzCheck(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}
