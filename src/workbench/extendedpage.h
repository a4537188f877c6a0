// The page "Extended" beside " Tag Info ": the fields beyond the eight of the selected file, disabled
// when its tag cannot be read.
#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "formats/common/extendedtag.h"
#include "core/tagsave.h"

class QLineEdit;

class ExtendedPage : public QWidget {
  Q_OBJECT
public:
  explicit ExtendedPage(QWidget* parent = nullptr);

  // Empties the boxes and fills them from the file; the page is enabled only when the file's tag could
  // be read (an empty path disables it).
  void showFile(const std::string& path);
  // The changes of the boxes typed into, for the file's save; none when the page does not show that
  // file's fields.
  std::vector<KeyChange> changes(const std::string& path) const;

  ExtendedTag fields() const;
  const std::array<QLineEdit*, 4>& edits() const { return edits_; }

private:
  std::array<QLineEdit*, 4> edits_{};
  std::string shownPath_;  // empty while disabled
  ExtendedTag shownTag_;  // as read
};
