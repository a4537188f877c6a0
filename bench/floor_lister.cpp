// floor-lister FOLDER: the least any lister must do per file (open, read the first 4 KiB and the
// last 128 bytes, close), for the files velmora-tag list would read. The floor of the benchmarks.
#include <fcntl.h>
#include <unistd.h>

#include "listerfolder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor-lister FOLDER\n");
    return 2;
  }
  char head[4096];
  char tail[128];
  for (const ListedFile& file : scanFolder(argv[1])) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t got = ::read(fd, head, sizeof head);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const ssize_t last = size >= 128 ? ::pread(fd, tail, sizeof tail, size - 128) : 0;
    ::close(fd);
    printRow(file, got > 0 ? "" : "?", last >= 0 ? "" : "?", 0);
  }
  return 0;
}
