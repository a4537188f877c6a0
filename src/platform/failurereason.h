// Why the last file operation of this thread failed, so that the message reporting the failure can
// say it. The file layer and the formats note a reason where they fail; a front end clears it before
// an operation and appends it to the operation's message.
#pragma once

#include <string>

enum class FailureReason {
  none,
  noSpace,
  permissionDenied,
  readOnly,
  inUse,
  damagedTag,
  pictureTooLarge,
  audioChanged,
  audioNotFound,
};

// Keeps the first reason noted since the last clear: a later failure is usually the clean-up's.
void noteFailure(FailureReason reason);
// The reason for a system call's errno; an errno without a reason of its own notes nothing.
void noteFailureFromErrno(int error);
FailureReason lastFailure();
void clearFailure();
// "No space left on device" and the like; empty for none.
std::string failureText(FailureReason reason);
// The message followed by ": " and the last reason, or the message alone when there is none.
std::string withFailureReason(const std::string& message);
