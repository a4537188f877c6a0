// What the window's links and update check would show or start, recorded in order instead of
// reaching the user and the desktop. For the Qt test programs only.
#pragma once

#include <QApplication>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/shell.h"

// Kept until the process ends: Qt's own objects still need it while static objects go.
inline QApplication& widgetApplication() {
  static int argc = 1;
  static char name[] = "velmora-test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

class Recorder {
public:
  Recorder() {
    widgetApplication();
    previousSink_ = setMessageSink([this](MessageKind kind, const std::string& text) {
      static const char* const kinds[] = {"information: ", "warning: ", "error: ", "question: ", "confirmation: "};
      events.push_back(kinds[static_cast<int>(kind)] + text);
      return answer;
    });
    previousShell_ = setShellHandler([this](const ShellRequest& request) {
      static const char* const kinds[] = {"open: ", "open file: ", "start: "};
      std::string event = kinds[static_cast<int>(request.kind)] + request.target;
      if (request.kind == ShellRequest::Kind::Start) event += " [" + request.argument + "]";
      events.push_back(event);
      return shellSucceeds;
    });
  }
  ~Recorder() {
    setMessageSink(previousSink_);
    setShellHandler(previousShell_);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::vector<std::string> events;
  // The answer to questions, and whether the desktop takes what it is handed.
  bool answer = false;
  bool shellSucceeds = true;

private:
  MessageSink previousSink_;
  ShellHandler previousShell_;
};
