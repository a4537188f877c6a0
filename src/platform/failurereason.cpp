/*
 * Keeps one failure reason per thread and turns it into text for messages. Code that fails notes a
 * reason through noteFailure, directly or by errno, and withFailureReason later appends its text
 * to a message. clearFailure must run between operations, or the older reason stays and hides the
 * new one.
 */
#include "platform/failurereason.h"

#include <cerrno>

namespace {
thread_local FailureReason noted = FailureReason::none;
}  // namespace

void noteFailure(FailureReason reason) {
  if (noted == FailureReason::none) noted = reason;
}

void noteFailureFromErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      noteFailure(FailureReason::noSpace);
      break;
    case EACCES:
    case EPERM:
      noteFailure(FailureReason::permissionDenied);
      break;
    case EROFS:
      noteFailure(FailureReason::readOnly);
      break;
    // Leaves noted untouched, so a later call with a known reason can still set it.
    default:
      break;
  }
}

FailureReason lastFailure() { return noted; }

void clearFailure() { noted = FailureReason::none; }

std::string failureText(FailureReason reason) {
  switch (reason) {
    case FailureReason::none: return {};
    case FailureReason::noSpace: return "No space left on device";
    case FailureReason::permissionDenied: return "Permission denied";
    case FailureReason::readOnly: return "The file is read-only";
    case FailureReason::inUse: return "The file is in use by another program";
    case FailureReason::damagedTag: return "The tag of the file is damaged";
    case FailureReason::pictureTooLarge: return "The picture is too large for the tag of the file";
    case FailureReason::audioChanged: return "The audio of the file would change";
    case FailureReason::audioNotFound: return "The audio of the file could not be found";
  }
  // Reached only by a value outside the enum, as the switch returns for each name.
  return {};
}

std::string withFailureReason(const std::string& message) {
  const std::string reason = failureText(noted);
  // "Cannot save" with noSpace becomes "Cannot save: No space left on device".
  return reason.empty() ? message : message + ": " + reason;
}
