// The picture area beside the tag boxes: the selected file's cover, and the change of it that "Save Tag"
// writes with the fields. The file's cover is read when a row is selected, never during the scan.
#pragma once

#include <QGroupBox>
#include <QPixmap>

#include <optional>
#include <string>

#include "formats/common/picture.h"

class QLabel;
class QPushButton;

class CoverPanel : public QGroupBox {
  Q_OBJECT
public:
  explicit CoverPanel(QWidget* parent = nullptr);

  // Reads and shows the file's cover, dropping a pending edit. An empty name, or a file whose row has
  // no covers, leaves the area empty and disabled.
  void showFile(const std::string& fileName);
  void clear() { showFile({}); }

  // The edit of the buttons and drops, waiting for "Save Tag"; Keep when there is none.
  const PictureEdit& pendingCoverEdit() const { return pending_; }
  bool hasPendingCoverEdit() const { return pending_.action != PictureEdit::Action::Keep; }
  void clearPendingCoverEdit();

  // The commands behind the buttons and drops, without their file dialogs. A refused image is said
  // in a message box and leaves everything as it was.
  bool setCoverFromFile(const std::string& imagePath);
  void removeCover();
  // Writes the shown picture's bytes unchanged; false (after a message) when they cannot be written.
  bool saveCoverAs(const std::string& outPath);

  // The picture as shown, its description under it, and the buttons.
  QLabel* pictureLabel;
  QLabel* infoLabel;
  QPushButton* setButton;
  QPushButton* removeButton;
  QPushButton* saveAsButton;

signals:
  // The pending edit was made or dropped.
  void pendingCoverEditChanged();

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Fits the picture to its label whenever the label's size changes.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void chooseCover();
  void chooseSaveName();
  // The picture the file will carry once the pending edit is saved, as far as the area knows.
  const Picture* shownPicture() const;
  void setPending(PictureEdit edit);
  void refresh();
  void fitPicture();

  std::string fileName_;
  std::optional<Picture> fileCover_;
  PictureEdit pending_;
  QPixmap pixmap_;
};
