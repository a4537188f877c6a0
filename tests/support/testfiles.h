// Helpers shared by the tests: a temporary folder, whole-file bytes, the peer corpus.
#pragma once

#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A fresh folder removed with everything in it when the object goes; under the temporary folder
// of the system unless a parent folder is given (such as /dev/shm, where fsync costs nothing).
class TempFolder {
public:
  explicit TempFolder(const std::string& parent = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // The path of a file in the folder.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

Bytes readBytes(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::string& folder);
void writeBytes(const std::string& path, const Bytes& bytes);
Bytes toBytes(const std::string& text);
// Appends big-endian or little-endian integers of the given byte count.
void appendBigEndian(Bytes& out, unsigned long long value, int byteCount);
void appendLittleEndian(Bytes& out, unsigned long long value, int byteCount);
void appendText(Bytes& out, const std::string& text);

// The folder of real files from other encoders, or empty when it is not beside the project.
std::string peerCorpus();
// A file of the peer corpus; skips the calling test when the corpus is absent.
#define PEER_FILE(name)                                                             \
  ({                                                                                \
    if (peerCorpus().empty()) GTEST_SKIP() << "peer corpus not found beside the project"; \
    peerCorpus() + "/" + (name);                                                    \
  })

// Runs a program with arguments (no shell); its exit status, standard output into output.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);
// True when the program is found on the PATH.
bool haveProgram(const std::string& name);
// Debian's Python, which holds python3-mutagen; the python3 on the PATH may be another build.
inline constexpr const char* mutagenPython = "/usr/bin/python3";
// True when mutagen can be imported there.
bool haveMutagen();
