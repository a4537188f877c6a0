/*
 * Tracks which tag boxes no longer hold what was loaded, by a flag and a copy of the loaded text
 * per field. Typing sets the flag, Esc restores the copy and clears it, and Enter is passed on as
 * saveRequested. loaded() copies the texts the boxes hold at that moment, so the boxes must be
 * filled first.
 */
#include "workbench/paneledits.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

PanelEdits::PanelEdits(const std::array<QLineEdit*, TagFieldCount>& edits, QObject* parent)
    : QObject(parent), edits_(edits) {
  for (std::size_t field = 0; field < TagFieldCount; ++field) {
    QLineEdit* edit = edits_[field];
    // A box that is no label's buddy keeps a null caption, which mark() allows for. Each box needs
    // a parent widget by now.
    for (QLabel* label : edit->parentWidget()->findChildren<QLabel*>())
      if (label->buddy() == edit) captions_[field] = label;
    // Typing, pasting or undoing in the box; a text set by the program is no edit.
    connect(edit, &QLineEdit::textEdited, this, [this, field] { mark(field, true); });
    connect(edit, &QLineEdit::returnPressed, this, &PanelEdits::saveRequested);
    edit->installEventFilter(this);
  }
}

void PanelEdits::loaded(const CommonFields& common) {
  for (std::size_t field = 0; field < TagFieldCount; ++field) {
    // The narrow boxes (Track, Year) cut the placeholder; the tip shows it whole.
    const QString open = common[field] ? QString() : QStringLiteral("(different values)");
    edits_[field]->setPlaceholderText(open);
    edits_[field]->setToolTip(open);
    loadedTexts_[field] = edits_[field]->text();
    mark(field, false);
  }
}

void PanelEdits::loaded() {
  CommonFields shown;
  for (std::size_t field = 0; field < TagFieldCount; ++field) shown[field] = edits_[field]->text().toStdString();
  loaded(shown);
}

void PanelEdits::markAll() {
  for (std::size_t field = 0; field < TagFieldCount; ++field) mark(field, true);
}

EditedFields PanelEdits::edited() const {
  EditedFields edited = edited_;
  // A text the program sets raises no textEdited, so the comparison finds it; the flag in turn
  // keeps a box edited that was typed back to its loaded text.
  for (std::size_t field = 0; field < TagFieldCount; ++field)
    edited[field] = edited[field] || edits_[field]->text() != loadedTexts_[field];
  return edited;
}

bool PanelEdits::any() const { return std::find(edited_.begin(), edited_.end(), true) != edited_.end(); }

void PanelEdits::mark(std::size_t field, bool edited) {
  edited_[field] = edited;
  if (QLabel* caption = captions_[field]) {
    QFont font = caption->font();
    font.setBold(edited);
    caption->setFont(font);
  }
}

bool PanelEdits::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
    return QObject::eventFilter(watched, event);
  for (std::size_t field = 0; field < TagFieldCount; ++field)
    if (edits_[field] == watched) {
      edits_[field]->setText(loadedTexts_[field]);
      mark(field, false);
      // Taking the key here keeps Esc from going on to the box and its window.
      return true;
    }
  return false;
}
