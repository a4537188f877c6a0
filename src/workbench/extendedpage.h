// The page "Extended" beside " Tag Info ": the fields beyond the eight of the selected file, for a
// row that declares extended operations; disabled for the others.
#pragma once

#include <QWidget>

#include <array>
#include <string>

#include "formats/common/extendedtag.h"

class QLineEdit;
struct RowDeclaration;

class ExtendedPage : public QWidget {
  Q_OBJECT
public:
  explicit ExtendedPage(QWidget* parent = nullptr);

  // Empties the boxes and fills them from the file; the page is enabled only when the file's row
  // reads and writes these fields and could read them (an empty path disables it).
  void showFile(const std::string& path);
  // Writes the boxes to the file through its row; true when it did, and when the page does not show
  // that file's fields.
  bool saveFile(const std::string& path) const;

  ExtendedTag fields() const;
  const std::array<QLineEdit*, 4>& edits() const { return edits_; }

private:
  std::array<QLineEdit*, 4> edits_{};
  const RowDeclaration* shownRow_ = nullptr;  // none while disabled
  std::string shownPath_;
  ExtendedTag shownTag_;  // as read
};
