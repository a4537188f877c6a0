#include "platform/messagebox_qt.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "platform/messages.h"

namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

bool showBox(MessageKind kind, const std::string& text) {
  const bool question = kind == MessageKind::Question;
  QMessageBox box(iconOf(kind), ApplicationTitle, QString::fromStdString(text),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  QApplication::activeWindow());
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

void installMessageBoxes() { setMessageSink(showBox); }

void runGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    showMessage(MessageKind::Error, error.what());
  } catch (...) {
    showMessage(MessageKind::Error, "Unknown error");
  }
}
