/*
 * Passes messages and the question about unsaved edits to whichever sinks are installed, and falls
 * back to standard error when there is none.
 */
#include "platform/messages.h"

#include <iostream>
#include <utility>

namespace {
// Built on first use, so a sink can be installed even while other static objects are still being
// set up.
MessageSink& currentSink() {
  static MessageSink sink;
  return sink;
}
SaveChoiceSink& currentChoiceSink() {
  static SaveChoiceSink sink;
  return sink;
}
}  // namespace

MessageSink setMessageSink(MessageSink sink) { return std::exchange(currentSink(), std::move(sink)); }

bool showMessage(MessageKind kind, const std::string& text) {
  if (currentSink()) return currentSink()(kind, text);
  std::cerr << text << '\n';
  return false;
}

SaveChoiceSink setSaveChoiceSink(SaveChoiceSink sink) { return std::exchange(currentChoiceSink(), std::move(sink)); }

SaveChoice askSaveChanges(const std::string& text) {
  if (currentChoiceSink()) return currentChoiceSink()(text);
  std::cerr << text << '\n';
  return SaveChoice::Discard;
}
