#include "core/audiocheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "platform/failurereason.h"
#include "platform/inputfile.h"
#include "core/dispatch.h"

namespace {

std::atomic<bool> checking{true};

// The audio of the file as the save found it, read once, when first needed: before the file's first
// change in place, or at the commit of a replacement, which leaves the file as it was until then.
// Read that late, it overlaps the disk's writing of the new content.
class OldAudio {
public:
  OldAudio(const RowDeclaration& row, int fd) : row_(row), fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
  ~OldAudio() {
    if (fd_ >= 0) ::close(fd_);
  }
  OldAudio(const OldAudio&) = delete;
  OldAudio& operator=(const OldAudio&) = delete;

  const std::optional<std::uint64_t>& checksum() {
    if (!read_ && fd_ >= 0) checksum_ = audioChecksum(row_, fd_);
    read_ = true;
    return checksum_;
  }

private:
  const RowDeclaration& row_;
  int fd_;
  bool read_ = false;
  std::optional<std::uint64_t> checksum_;
};

}  // namespace

void setAudioCheck(bool on) { checking = on; }

bool audioCheckOn() { return checking; }

std::optional<std::uint64_t> audioChecksum(const RowDeclaration& row, int fd) {
  InputFile file;
  if (!row.audioRegion || !file.openDescriptor(fd)) return std::nullopt;
  const std::optional<AudioRegion> region = row.audioRegion(file);
  return region ? regionChecksum(file, *region) : std::nullopt;
}

void checkAudioOfSave(const FileEditSession& session, const RowDeclaration& row) {
  if (!checking || !row.audioRegion || !session.isOpen() || session.checksNewContent()) return;
  const auto old = std::make_shared<OldAudio>(row, session.fd());
  session.checkNewContentWith({[old] { old->checksum(); }, [&row, old](int newContentFd) {
                                 // A failure to read notes its own reason first.
                                 const std::optional<std::uint64_t> before = old->checksum();
                                 const std::optional<std::uint64_t> after = audioChecksum(row, newContentFd);
                                 if (before && after && *before == *after) return true;
                                 noteFailure(before && after ? FailureReason::audioChanged
                                                             : FailureReason::audioNotFound);
                                 return false;
                               }});
}
