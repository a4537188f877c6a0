// Which boxes of the tag page the user has edited since the panel was filled: each shows it by a
// bold caption; Esc gives a box back what was loaded, Enter asks for a save.
#pragma once

#include <QObject>
#include <QString>

#include <array>

#include "core/batchedit.h"

class QLabel;
class QLineEdit;

class PanelEdits : public QObject {
  Q_OBJECT
public:
  // The captions are the labels whose buddies the boxes are.
  PanelEdits(const std::array<QLineEdit*, TagFieldCount>& edits, QObject* parent);

  // The panel shows the files as they are now: no box is edited; a field without a common value
  // shows the placeholder "(different values)".
  void loaded(const CommonFields& common);
  void loaded();
  // Every box counts as edited (the panel was cleared or filled from the copied tag).
  void markAll();
  // The boxes typed into, and those whose text is no longer the one loaded.
  EditedFields edited() const;
  bool any() const;

signals:
  void saveRequested();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void mark(std::size_t field, bool edited);

  std::array<QLineEdit*, TagFieldCount> edits_;
  std::array<QLabel*, TagFieldCount> captions_{};
  std::array<QString, TagFieldCount> loadedTexts_;
  EditedFields edited_{};
};
