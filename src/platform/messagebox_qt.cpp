#include "platform/messagebox_qt.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <exception>

#include "platform/messages.h"

namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Information: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Question:
    case MessageKind::Confirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// A message may carry text from outside (a version file from the network, a file name) of any length:
// the box shows its beginning, and Qt wraps what is too wide, so that the box stays on the screen.
constexpr qsizetype longestShownText = 1000;
constexpr qsizetype mostShownLines = 15;

QString shownText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  qsizetype end = std::min(shown.size(), longestShownText);
  qsizetype lineEnd = -1;
  for (qsizetype line = 0; line < mostShownLines; ++line) {
    lineEnd = shown.indexOf(u'\n', lineEnd + 1);
    if (lineEnd < 0) break;
  }
  if (lineEnd >= 0) end = std::min(end, lineEnd);
  if (end < shown.size()) shown = shown.left(end) + u'\u2026';
  return shown;
}

bool showBox(MessageKind kind, const std::string& text) {
  const bool question = kind == MessageKind::Question;
  QMessageBox box(iconOf(kind), ApplicationTitle, shownText(text),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  QApplication::activeWindow());
  // Markup in a text from outside is shown as it stands, never as a link or a picture.
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

SaveChoice askBox(const std::string& text) {
  QMessageBox box(QMessageBox::Question, ApplicationTitle, shownText(text),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Save);
  switch (box.exec()) {
    case QMessageBox::Save: return SaveChoice::Save;
    case QMessageBox::Discard: return SaveChoice::Discard;
    default: return SaveChoice::Cancel;
  }
}

}  // namespace

void installMessageBoxes() {
  setMessageSink(showBox);
  setSaveChoiceSink(askBox);
}

void runGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    showMessage(MessageKind::Error, error.what());
  } catch (...) {
    showMessage(MessageKind::Error, "Unknown error");
  }
}
