/*
 * Shows the selected file's cover and holds at most one unsaved change to it, without writing the
 * audio file itself. showFile reads the cover into fileCover_ and drops the pending change, while
 * buttons and drops replace pending_ through setPending. Both routes end in refresh, which redraws
 * everything from fileName_, fileCover_ and pending_, and then in the change signal. shownPicture
 * decides which of the two pictures counts, so the display, saving and the button states agree.
 */
#include "workbench/coverpanel.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "formats/common/imageheader.h"
#include "platform/failurereason.h"
#include "platform/files.h"
#include "platform/messagebox_qt.h"
#include "platform/messages.h"
#include "core/covers.h"

namespace {

constexpr int PictureWidth = 136;

// Goes by the extension that imageFileExtension finds and falls back on the picture's own MIME
// text for other kinds.
QString imageTypeName(const Picture& picture) {
  const std::string extension = imageFileExtension(picture);
  if (extension == ".jpg") return "JPEG";
  if (extension == ".png") return "PNG";
  return picture.mimeType.empty() ? QString("unknown type") : QString::fromStdString(picture.mimeType);
}

// Pixel size and image type on one line, the byte size on the next.
QString describe(const Picture& picture) {
  // Counted in steps of 1024 with one decimal, so 1536 bytes show as 1.5 of the next unit.
  const QString size = QLocale().formattedDataSize(static_cast<qint64>(picture.data.size()), 1,
                                             QLocale::DataSizeTraditionalFormat);
  QString first = imageTypeName(picture);
  // A width or height of zero leaves the pixel size out. The type is filled in last, because a
  // percent sign with a digit inside it would otherwise be taken as a place for the next value.
  if (picture.width != 0 && picture.height != 0)
    first = QString("%1 × %2 %3").arg(picture.width).arg(picture.height).arg(first);
  return first + "\n" + size;
}

QPushButton* makeButton(const char* caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setMinimumHeight(25);
  return button;
}

}  // namespace

CoverPanel::CoverPanel(QWidget* parent) : QGroupBox("Cover", parent) {
  setAcceptDrops(true);
  pictureLabel = new QLabel(this);
  pictureLabel->setAlignment(Qt::AlignCenter);
  pictureLabel->setFrameShape(QFrame::StyledPanel);
  pictureLabel->setFrameShadow(QFrame::Sunken);
  // The picture follows the label's size, never the other way round.
  pictureLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  pictureLabel->setFixedWidth(PictureWidth);
  pictureLabel->setMinimumHeight(PictureWidth / 2);
  pictureLabel->installEventFilter(this);
  infoLabel = new QLabel(this);
  infoLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Room for the two lines of describe, kept even while the label is empty.
  infoLabel->setMinimumHeight(2 * infoLabel->fontMetrics().height());
  setButton = makeButton("Set Cover...", this);
  removeButton = makeButton("Remove Cover", this);
  saveAsButton = makeButton("Save Cover As...", this);

  auto* commands = new QVBoxLayout;
  commands->setSpacing(4);
  commands->addWidget(setButton);
  commands->addWidget(removeButton);
  commands->addWidget(saveAsButton);
  commands->addStretch();
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 4, 8, 6);
  layout->setHorizontalSpacing(6);
  layout->setVerticalSpacing(2);
  layout->addWidget(pictureLabel, 0, 0);
  layout->addWidget(infoLabel, 1, 0);
  // The buttons span both rows and only the picture's row stretches, so extra height goes to the
  // picture.
  layout->addLayout(commands, 0, 1, 2, 1);
  layout->setRowStretch(0, 1);

  connect(setButton, &QPushButton::clicked, this, [this] { runGuarded([this] { chooseCover(); }); });
  connect(removeButton, &QPushButton::clicked, this, [this] { runGuarded([this] { removeCover(); }); });
  connect(saveAsButton, &QPushButton::clicked, this, [this] { runGuarded([this] { chooseSaveName(); }); });
  // Comes last because refresh touches the widgets made above; the area stays disabled until a
  // file is shown.
  clear();
}

void CoverPanel::showFile(const std::string& fileName) {
  // An empty fileName_ marks the area as inactive, and then no read is tried.
  fileName_ = !fileName.empty() && rowHasCovers(fileName) ? fileName : std::string();
  fileCover_ = fileName_.empty() ? std::nullopt : readFrontCover(fileName_);
  // Dropped before refresh, or the previous file's edit would be drawn in place of the new file's
  // cover.
  pending_ = {};
  refresh();
  emit pendingCoverEditChanged();
}

void CoverPanel::clearPendingCoverEdit() { setPending({}); }

bool CoverPanel::setCoverFromFile(const std::string& imagePath) {
  CoverImage image = frontCoverFromImageFile(imagePath);
  if (!image.picture) {
    showMessage(MessageKind::Warning, "Can not use the file as the cover: " + imagePath + "\n" + image.refusal);
    return false;
  }
  // The edit carries the picture itself, so it no longer depends on the image file.
  setPending({PictureEdit::Action::SetFront, std::move(*image.picture)});
  return true;
}

void CoverPanel::removeCover() {
  // Taking back a cover set here brings back what the file shows when that is no front cover, which
  // a removal of the file's shown picture would take away.
  const bool fileShowsFront = fileCover_ && fileCover_->type == PictureFrontCover;
  // With a back cover in the file and a new front cover pending, this returns to Keep and the back
  // cover shows again. With a front cover in the file, the edit becomes RemoveShown and the area
  // shows no cover.
  if (pending_.action == PictureEdit::Action::SetFront && !fileShowsFront) setPending({});
  else setPending({PictureEdit::Action::RemoveShown, {}});
}

bool CoverPanel::saveCoverAs(const std::string& outPath) {
  const Picture* picture = shownPicture();
  // With nothing shown the result is false without a message.
  if (picture == nullptr) return false;
  clearFailure();
  if (writeWholeFile(outPath, picture->data)) return true;
  showMessage(MessageKind::Warning, withFailureReason("Can not write the file: " + outPath));
  return false;
}

void CoverPanel::chooseCover() {
  const QString folder = QFileInfo(QFile::decodeName(fileName_.c_str())).absolutePath();
  const QString chosen =
      QFileDialog::getOpenFileName(this, "Set Cover", folder, "JPEG and PNG images (*.jpg *.jpeg *.png);;All files (*)");
  // A cancelled dialog returns an empty name and changes nothing. The chosen name is turned back
  // into the file system's bytes, the form fileName_ has too.
  if (!chosen.isEmpty()) setCoverFromFile(QFile::encodeName(chosen).toStdString());
}

void CoverPanel::chooseSaveName() {
  const Picture* picture = shownPicture();
  if (picture == nullptr) return;
  const std::string extension = imageFileExtension(*picture);
  const QString filter = extension == ".jpg"   ? "JPEG image (*.jpg *.jpeg)"
                         : extension == ".png" ? "PNG image (*.png)"
                                               : "All files (*)";
  const QFileInfo audioFile(QFile::decodeName(fileName_.c_str()));
  // Only the last suffix is replaced: /music/01.intro.mp3 with a PNG cover suggests
  // /music/01.intro.png.
  const QString suggested =
      audioFile.dir().filePath(audioFile.completeBaseName() + QString::fromStdString(extension));
  const QString chosen = QFileDialog::getSaveFileName(this, "Save Cover As", suggested, filter);
  if (!chosen.isEmpty()) saveCoverAs(QFile::encodeName(chosen).toStdString());
}

// A pending edit outranks the file's own cover, and null means nothing to show. The pointer leads
// into pending_ or fileCover_, so it must not be used after setPending or showFile.
const Picture* CoverPanel::shownPicture() const {
  switch (pending_.action) {
    case PictureEdit::Action::SetFront: return &pending_.picture;
    case PictureEdit::Action::RemoveShown: return nullptr;
    case PictureEdit::Action::Keep: break;
  }
  return fileCover_ ? &*fileCover_ : nullptr;
}

void CoverPanel::setPending(PictureEdit edit) {
  pending_ = std::move(edit);
  refresh();
  // Listeners are told last, when the title, picture and buttons already match the new edit.
  emit pendingCoverEditChanged();
}

void CoverPanel::refresh() {
  const bool active = !fileName_.empty();
  setEnabled(active);
  setTitle(hasPendingCoverEdit() ? "Cover (unsaved)" : "Cover");
  const Picture* picture = shownPicture();
  removeButton->setEnabled(picture != nullptr);
  saveAsButton->setEnabled(picture != nullptr);
  // Emptied first, so that a later resize cannot bring back the previous picture through
  // fitPicture.
  pixmap_ = QPixmap();
  pictureLabel->clear();
  infoLabel->clear();
  if (picture == nullptr) {
    if (active) pictureLabel->setText("no cover");
    return;
  }
  infoLabel->setText(describe(*picture));
  // A picture that Qt cannot decode keeps its description and can still be saved or removed, since
  // the buttons depend on the picture and not on the pixmap.
  if (!pixmap_.loadFromData(picture->data.data(), static_cast<uint>(picture->data.size())))
    pictureLabel->setText("cannot be shown");
  fitPicture();
}

// Scales from the full-size pixmap_ every time, so repeated resizing does not blur the picture.
// The proportions are kept: 1000 × 500 in an area of 130 × 200 becomes 130 × 65. Without a pixmap
// the label keeps its text.
void CoverPanel::fitPicture() {
  if (pixmap_.isNull()) return;
  pictureLabel->setPixmap(
      pixmap_.scaled(pictureLabel->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool CoverPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pictureLabel && event->type() == QEvent::Resize) fitPicture();
  return QGroupBox::eventFilter(watched, event);
}

void CoverPanel::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the number of files and their being local are checked while dragging; setCoverFromFile
  // finds out after the drop whether the file is a usable image.
  if (urls.size() == 1 && urls.first().isLocalFile()) event->acceptProposedAction();
}

void CoverPanel::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  const std::string path = QFile::encodeName(urls.first().toLocalFile()).toStdString();
  runGuarded([this, &path] { setCoverFromFile(path); });
}
