// What every operation of a dispatch row ends with; the window and the command line decide what to show.
#pragma once

#include <string>
#include <vector>

struct RowResult {
  enum class Status {
    done,           // the operation did its work (a file without a tag reads as the empty record)
    notThisFormat,  // no row takes the file: unknown extension, or its type is switched off for the list
    failed,         // the file was not read or not changed
  };
  Status status = Status::done;
  // What the user is to be told, in order; each one is its own message box.
  std::vector<std::string> messages;
  // The last message is an error that ends the command there (the window's error box).
  bool raised = false;

  static RowResult done() { return {}; }
  static RowResult notThisFormat() { return {Status::notThisFormat, {}, false}; }
  static RowResult failed(std::vector<std::string> messages = {}) { return {Status::failed, std::move(messages), false}; }
  static RowResult raisedError(const std::string& message) { return {Status::failed, {message}, true}; }

  explicit operator bool() const { return status == Status::done; }
};
