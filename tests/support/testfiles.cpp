/*
 * Gives tests throwaway folders, whole-file reading and writing, helpers that build test data byte
 * by byte, and a way to run outside programs. haveProgram and haveMutagen rest on runProgram and
 * take its result 0 as yes; another result, a failed start included, is a no.
 */
#include "testfiles.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Programs are started with the present environment, so a variable the test has set, such as
// XDG_STATE_HOME by JournalFolder, reaches them too.
extern char** environ;

TempFolder::TempFolder(const std::string& parent) {
  const std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
  // mkdtemp writes the unique name over the six X's in place, so pattern holds the real path
  // afterwards.
  std::string pattern = (base / "velmora-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Files made read-only by a test must not keep their folder alive.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Throws when the folder does not exist, so JournalFolder::files asks first. The system lists
// names in no set order, hence the sort.
std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened gives no bytes, just as an empty one does.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void appendBigEndian(Bytes& out, unsigned long long value, int byteCount) {
  for (int i = byteCount - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void appendLittleEndian(Bytes& out, unsigned long long value, int byteCount) {
  for (int i = 0; i < byteCount; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void appendText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

std::string peerCorpus() {
  const char* configured = std::getenv("VELMORA_PEER_CORPUS");
  if (configured == nullptr || !std::filesystem::is_directory(configured)) return {};
  return configured;
}

int runProgram(const std::vector<std::string>& argv, std::string* output) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // Our write end is closed by now, or read would never see the end of the output. All output is
  // taken before waitpid: a program that fills the pipe would otherwise block while we wait for
  // it.
  std::string collected;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) collected.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output) *output = collected;
  // A program ended by a signal gives -1, as one that could not be started does, but its output is
  // still handed over.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const std::string& name) {
  // The name goes in as $0 and not into the script text, so the shell does not interpret
  // characters in it.
  return runProgram({"sh", "-c", "command -v \"$0\" >/dev/null", name}) == 0;
}

bool haveMutagen() { return runProgram({mutagenPython, "-c", "import mutagen"}) == 0; }
