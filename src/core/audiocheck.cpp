#include "core/audiocheck.h"

#include <atomic>

#include "platform/failurereason.h"
#include "platform/inputfile.h"
#include "core/dispatch.h"

namespace {
std::atomic<bool> checking{true};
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
  // Taken now, under the lock, while the file is as the save found it. One that cannot be taken
  // refuses every commit, so that a failure to read comes first with its own reason.
  const std::optional<std::uint64_t> before = audioChecksum(row, session.fd());
  session.checkNewContentWith([&row, before](int newContentFd) {
    const std::optional<std::uint64_t> after = audioChecksum(row, newContentFd);
    if (before && after && *before == *after) return true;
    noteFailure(before && after ? FailureReason::audioChanged : FailureReason::audioNotFound);
    return false;
  });
}
