// The cover picture area of the " Tag Info " page over real files: what it shows for the selected row,
// covers set, dropped and removed as edits that "Save Tag" writes, refused images, Save Cover As.
#include "workbench/coverpanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <limits>
#include <set>

#include "encodedfiles.h"
#include "formats/common/audiotag.h"
#include "formats/common/imageheader.h"
#include "guisupport.h"
#include "platform/filefaults.h"
#include "recorder.h"
#include "testfiles.h"
#include "core/covers.h"
#include "core/dispatch.h"
#include "workbench/mainwindow.h"

namespace {

// An image with a gradient, so that a lossy encoder has something to keep.
Bytes makeImage(const std::string& path, int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, Qt::darkBlue);
  gradient.setColorAt(1, Qt::yellow);
  painter.fillRect(image.rect(), gradient);
  painter.end();
  EXPECT_TRUE(image.save(QString::fromStdString(path), format)) << path;
  // The encoded bytes are read back from the disk, so tests can compare a stored cover with the
  // image file byte for byte.
  return readBytes(path);
}

// Answers the next file dialog with the path as a user would; the folder it opened in and the name it
// suggested go to *seen.
struct DialogSeen {
  QString folder;
  // A full path, as QFileDialog::selectedFiles() gives it, or empty when the dialog has nothing
  // selected.
  QString name;
};
// Typed and accepted in one go: the dialog fills in its suggested name again while its folder loads,
// which would otherwise come between the two.
void answerNextFileDialog(const QString& path, DialogSeen* seen = nullptr) {
  // The timer lives on the heap because this function returns before the dialog exists. It ticks
  // inside the dialog's own event loop, which runs while the caller's click() is still blocked, so
  // it has to be started before that click.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, path, seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    // Stopped before the dialog is accepted, so that no further tick can answer a second dialog.
    // deleteLater() is needed because the timer is still emitting the signal that runs this code.
    poll->stop();
    poll->deleteLater();
    // Taken before selectFile() replaces the suggested name.
    if (seen != nullptr) *seen = {dialog->directory().absolutePath(), dialog->selectedFiles().value(0)};
    dialog->selectFile(path);
    // accept() is protected in QFileDialog, so it is reached by name as a slot. The direct
    // connection runs it at once, with no event handled after selectFile().
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
  });
  poll->start();
}

// Songs go into the folder the window lists, images into a second one, so the pictures never mix
// with the listed files. Tests add their songs before they open the window, whose first scan then
// finds them.
class CoverPanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    clearSettings();
    source = encodedFile("lame-id3v2.mp3");
    // GTEST_SKIP returns from SetUp and the test body is not run, so no test sees an empty source.
    if (source.empty()) GTEST_SKIP() << "lame is not installed";
    // The two images differ in size and type, so the info text alone tells which one is shown:
    // "320 × 240 JPEG" or "60 × 90 PNG".
    jpeg = makeImage(images.file("front.jpg"), 320, 240, "JPEG");
    png = makeImage(images.file("other.png"), 60, 90, "PNG");
  }

  // A copy of the encoded file in the listed folder, with the image as its front cover when one is given.
  std::string addSong(const std::string& name, const Bytes& cover = {}, const std::string& from = {}) {
    const std::string path = folder.file(name);
    std::filesystem::copy_file(from.empty() ? source : from, path);
    if (!cover.empty()) {
      // The picture is optional. The && below tests it before it is dereferenced, so an image that
      // gives no picture fails the expectation and saves nothing.
      CoverImage image = frontCoverFromImage(cover);
      EXPECT_TRUE(image.picture && saveCoverEdit(path, {PictureEdit::Action::SetFront, *image.picture})) << path;
    }
    return path;
  }

  // Empty bytes stand for a file without a front cover, so a missing cover fails a comparison with
  // an image instead of crashing the test.
  static Bytes coverOf(const std::string& path) {
    const std::optional<Picture> cover = readFrontCover(path);
    return cover ? cover->data : Bytes();
  }

  // A QLabel holds either a pixmap or a text; asking for both conditions also rules out the "no
  // cover" text.
  static bool showsPicture(const CoverPanel& panel) {
    return !panel.pictureLabel->pixmap().isNull() && panel.pictureLabel->text().isEmpty();
  }

  TempFolder folder;
  TempFolder images;
  Recorder recorder;
  std::string source;
  Bytes jpeg;
  Bytes png;
};

TEST_F(CoverPanelTest, ShowsTheSelectedRowsCoverOrNoCover) {
  addSong("covered.mp3", jpeg);
  addSong("plain.mp3");
  auto window = openWindow(folder.path());
  CoverPanel& panel = *window->coverPanel;
  EXPECT_FALSE(panel.isEnabled()) << "no row selected";
  // Without a row the area is blank; "no cover" is kept for a selected file that has none.
  EXPECT_TRUE(panel.pictureLabel->text().isEmpty());

  ASSERT_TRUE(selectFile(*window, "covered.mp3"));
  EXPECT_TRUE(panel.isEnabled());
  EXPECT_TRUE(showsPicture(panel));
  const QSize shown = panel.pictureLabel->pixmap().size();
  // boundedTo() takes the smaller width and the smaller height, so the result equals the shown
  // size just when the picture exceeds the area in neither direction.
  EXPECT_TRUE(panel.pictureLabel->contentsRect().size().boundedTo(shown) == shown) << "fits its area";
  // 320 / 240 is about 1.333. The tolerance is there because the scaled width and height are whole
  // pixels.
  EXPECT_NEAR(double(shown.width()) / shown.height(), 320.0 / 240.0, 0.05) << "keeps its aspect";
  EXPECT_EQ(panel.infoLabel->text(),
            "320 × 240 JPEG\n" + QLocale().formattedDataSize(qint64(jpeg.size()), 1, QLocale::DataSizeTraditionalFormat));
  EXPECT_TRUE(panel.removeButton->isEnabled());
  EXPECT_TRUE(panel.saveAsButton->isEnabled());
  EXPECT_EQ(panel.title(), "Cover");

  ASSERT_TRUE(selectFile(*window, "plain.mp3"));
  EXPECT_EQ(panel.pictureLabel->text(), "no cover");
  EXPECT_TRUE(panel.infoLabel->text().isEmpty());
  EXPECT_FALSE(panel.removeButton->isEnabled());
  EXPECT_FALSE(panel.saveAsButton->isEnabled());
  EXPECT_TRUE(panel.setButton->isEnabled());

  // The refresh takes the selection with it, so the panel has to return to its blank, disabled
  // state and not keep the last file's picture.
  refreshAndWait(*window);
  EXPECT_FALSE(panel.isEnabled()) << "the list was emptied and filled again";
  EXPECT_TRUE(panel.pictureLabel->text().isEmpty());
  EXPECT_TRUE(recorder.events.empty());
}

// The window asks the rows, never a format: every row with covers shows one.
TEST_F(CoverPanelTest, EveryRowWithCoversShowsItsCover) {
  // One file of each extension whose row carries covers.
  std::set<std::string> extensions;
  for (const std::string& name : encodedFileNames()) {
    const std::string extension = lowerExtension(name);
    // The first file that can be made stands for its extension. The extension is noted only after
    // a song was added, so when one encoder is absent a later name with the same extension still
    // gets its turn.
    if (!rowHasCovers(name) || extensions.count(extension) != 0) continue;
    if (const std::string encoded = encodedFile(name); !encoded.empty()) {
      addSong(name, png, encoded);
      extensions.insert(extension);
    }
  }
  // Without this minimum the loop below could pass having tested next to nothing.
  EXPECT_GE(extensions.size(), 4u) << "too few encoders installed";
  auto window = openWindow(folder.path());
  // Each added file must be listed, or an extension would drop out of the loop unnoticed.
  ASSERT_EQ(listedNames(*window).size(), static_cast<qsizetype>(extensions.size()));
  for (const QString& name : listedNames(*window)) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(selectFile(*window, name));
    EXPECT_TRUE(showsPicture(*window->coverPanel));
    EXPECT_TRUE(window->coverPanel->infoLabel->text().startsWith("60 × 90 PNG\n"));
  }
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(CoverPanelTest, ASetCoverIsAnEditThatSaveTagWrites) {
  const std::string path = addSong("song.mp3");
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  // The texts as loaded, kept to show that the save changes the title and no other field.
  const QStringList fields = panelTexts(*window);
  window->TitleEdit->setText("New Title");
  const Bytes before = readBytes(path);

  // The button's file dialog starts in the audio file's folder.
  CoverPanel& panel = *window->coverPanel;
  DialogSeen seen;
  // Armed first, because click() does not return until the file dialog is closed.
  answerNextFileDialog(QString::fromStdString(images.file("front.jpg")), &seen);
  panel.setButton->click();
  EXPECT_EQ(seen.folder.toStdString(), folder.path());
  EXPECT_EQ(panel.title(), "Cover (unsaved)");
  EXPECT_TRUE(showsPicture(panel));
  EXPECT_TRUE(panel.infoLabel->text().startsWith("320 × 240 JPEG\n"));
  EXPECT_EQ(panel.pendingCoverEdit().action, PictureEdit::Action::SetFront);
  EXPECT_EQ(panel.pendingCoverEdit().picture.data, jpeg);
  // The whole file is compared, so neither the typed title nor the chosen cover may have touched
  // it yet.
  EXPECT_EQ(readBytes(path), before) << "nothing is written before Save Tag";

  window->SaveTagAction->trigger();
  EXPECT_EQ(coverOf(path), jpeg);
  EXPECT_EQ(readFrontCover(path)->mimeType, "image/jpeg");
  EXPECT_FALSE(panel.hasPendingCoverEdit());
  EXPECT_EQ(panel.title(), "Cover");
  EXPECT_TRUE(showsPicture(panel)) << "read back from the file";
  QStringList expected = fields;
  // Index 0 of panelTexts is the title.
  expected[0] = "New Title";
  EXPECT_EQ(panelTexts(*window), expected) << "the fields are saved too";

  // A second image replaces the first.
  ASSERT_TRUE(panel.setCoverFromFile(images.file("other.png")));
  window->SaveTagAction->trigger();
  EXPECT_EQ(coverOf(path), png);
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(CoverPanelTest, ARemovedCoverIsAnEditThatSaveTagWrites) {
  const std::string path = addSong("song.mp3", jpeg);
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  CoverPanel& panel = *window->coverPanel;
  panel.removeButton->click();
  EXPECT_EQ(panel.pictureLabel->text(), "no cover");
  EXPECT_EQ(panel.title(), "Cover (unsaved)");
  // The button follows the picture shown and not the file, which still has its cover at this
  // point.
  EXPECT_FALSE(panel.removeButton->isEnabled());
  EXPECT_EQ(coverOf(path), jpeg) << "nothing is written before Save Tag";

  window->SaveTagAction->trigger();
  EXPECT_FALSE(readFrontCover(path));
  EXPECT_EQ(panel.pictureLabel->text(), "no cover");
  EXPECT_EQ(panel.title(), "Cover");
  EXPECT_EQ(panelTexts(*window)[0], "Title") << "the fields are kept";
  EXPECT_TRUE(recorder.events.empty());
}

// "Remove Tag" strips the ID3v2 tag and its pictures with it; the area shows what the file keeps and
// drops the unsaved edit.
TEST_F(CoverPanelTest, RemoveTagShowsWhatTheFileKeeps) {
  const std::string path = addSong("song.mp3", jpeg);
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  CoverPanel& panel = *window->coverPanel;
  // An unsaved PNG lies over the JPEG in the file, so the command has to get rid of both: the
  // tag's picture and the pending edit.
  ASSERT_TRUE(panel.setCoverFromFile(images.file("other.png")));
  window->RemoveTagAction->trigger();
  EXPECT_FALSE(readFrontCover(path));
  EXPECT_EQ(panel.pictureLabel->text(), "no cover");
  EXPECT_FALSE(panel.hasPendingCoverEdit());
  EXPECT_TRUE(recorder.events.empty());
}

// Taking back a cover set on a file that has none leaves the file as it is; on a file with a front
// cover it removes that cover.
TEST_F(CoverPanelTest, RemovingACoverJustSet) {
  const std::string plain = addSong("plain.mp3"), covered = addSong("covered.mp3", png);
  auto window = openWindow(folder.path());
  CoverPanel& panel = *window->coverPanel;
  // The edit is judged against the file. "plain.mp3" has no cover, so set and remove cancel out to
  // Keep; "covered.mp3" still holds its PNG, so the same two steps end in RemoveShown. After the
  // save neither file has a front cover.
  for (const auto& [name, action] : {std::pair{"plain.mp3", PictureEdit::Action::Keep},
                                     std::pair{"covered.mp3", PictureEdit::Action::RemoveShown}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(selectFile(*window, name));
    ASSERT_TRUE(panel.setCoverFromFile(images.file("front.jpg")));
    panel.removeButton->click();
    EXPECT_EQ(panel.pendingCoverEdit().action, action);
    EXPECT_EQ(panel.pictureLabel->text(), "no cover");
    window->SaveTagAction->trigger();
    EXPECT_FALSE(readFrontCover(folder.file(name)));
  }
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(CoverPanelTest, ImagesOtherThanJpegAndPngCutShortOrTooLargeAreRefused) {
  // Enough of a real PNG for "huge.png" to begin as one, so that it is refused for its size and
  // not for its type.
  const Bytes pngStart(png.begin(), png.begin() + 64);
  struct Case {
    const char* name;
    Bytes content;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"picture.gif", toBytes("GIF89a\x01\x00\x01\x00"), "The file is not a JPEG or PNG image."},
      {"notes.txt", toBytes("just some text"), "The file is not a JPEG or PNG image."},
      {"empty.png", {}, "The file is not a JPEG or PNG image."},
      {"huge.png", pngStart, "The image is larger than 16 MiB."},
      {"cut.jpg", Bytes(jpeg.begin(), jpeg.end() - 20), "The file is not a complete JPEG or PNG image."},
      {"missing.jpg", {}, "The file cannot be read."},
  };
  // "missing.jpg" is not created, so reading it fails, while "empty.png" exists with no bytes and
  // is refused for its type.
  for (const Case& each : cases)
    if (std::string(each.name) != "missing.jpg") writeBytes(images.file(each.name), each.content);
  // Growing the file pads it with zeros to one byte past the limit, the smallest size that has to
  // be refused.
  std::filesystem::resize_file(images.file("huge.png"), MaxCoverImageBytes + 1);

  const std::string path = addSong("song.mp3", jpeg);
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  CoverPanel& panel = *window->coverPanel;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // Cleared for each case, so the comparison below sees this image's warning and no earlier one.
    recorder.events.clear();
    const std::string image = images.file(each.name);
    EXPECT_FALSE(panel.setCoverFromFile(image));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"warning: Can not use the file as the cover: " + image +
                                                        "\n" + each.refusal});
    EXPECT_FALSE(panel.hasPendingCoverEdit());
    EXPECT_TRUE(panel.infoLabel->text().startsWith("320 × 240 JPEG")) << "the shown cover stays";
  }
  // After all the refusals a save must still leave the first cover in place.
  window->SaveTagAction->trigger();
  EXPECT_EQ(coverOf(path), jpeg);
}

TEST_F(CoverPanelTest, APendingEditIsDroppedWhenAnotherRowIsSelected) {
  const std::string first = addSong("first.mp3"), second = addSong("second.mp3", png);
  auto window = openWindow(folder.path());
  CoverPanel& panel = *window->coverPanel;
  ASSERT_TRUE(selectFile(*window, "first.mp3"));
  ASSERT_TRUE(panel.setCoverFromFile(images.file("front.jpg")));
  ASSERT_TRUE(selectFile(*window, "second.mp3"));
  // Selecting the row is enough to drop the edit; nothing asks first, as the empty recorder at the
  // end shows.
  EXPECT_FALSE(panel.hasPendingCoverEdit());
  EXPECT_EQ(panel.title(), "Cover");
  EXPECT_TRUE(panel.infoLabel->text().startsWith("60 × 90 PNG"));

  window->SaveTagAction->trigger();
  EXPECT_EQ(coverOf(second), png) << "the other row's edit is not carried over";
  // Going back to the first file must not revive the edit either: it shows "no cover", and saving
  // it writes none.
  ASSERT_TRUE(selectFile(*window, "first.mp3"));
  EXPECT_EQ(panel.pictureLabel->text(), "no cover");
  window->SaveTagAction->trigger();
  EXPECT_FALSE(readFrontCover(first));
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(CoverPanelTest, AnImageDroppedOnTheAreaIsSet) {
  addSong("song.mp3");
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  CoverPanel& panel = *window->coverPanel;
  // Both events keep only a pointer to this object, so it has to outlive them.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(images.file("other.png")))});
  const QPoint centre = panel.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&panel, &enter);
  // In a real drag a widget that refuses the enter event gets no drop. sendEvent() delivers the
  // drop regardless, so the acceptance needs its own check.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(&panel, &drop);
  EXPECT_EQ(panel.pendingCoverEdit().picture.data, png);
  EXPECT_EQ(panel.title(), "Cover (unsaved)");
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(CoverPanelTest, SaveCoverAsWritesTheImageBytesUnchanged) {
  addSong("my song.mp3", jpeg);
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "my song.mp3"));
  CoverPanel& panel = *window->coverPanel;

  DialogSeen seen;
  const std::string out = images.file("saved.jpg");
  answerNextFileDialog(QString::fromStdString(out), &seen);
  panel.saveAsButton->click();
  // The suggestion is a full path in the audio file's folder: "my song.mp3" with a JPEG cover
  // gives "my song.jpg".
  EXPECT_EQ(seen.name.toStdString(), folder.file("my song.jpg")) << "the audio file's base name";
  EXPECT_EQ(readBytes(out), jpeg);

  // The picture shown is the one saved, a pending one included; a PNG is suggested as one.
  ASSERT_TRUE(panel.setCoverFromFile(images.file("other.png")));
  answerNextFileDialog(QString::fromStdString(images.file("saved.png")), &seen);
  panel.saveAsButton->click();
  EXPECT_EQ(seen.name.toStdString(), folder.file("my song.png"));
  EXPECT_EQ(readBytes(images.file("saved.png")), png);

  // The target folder does not exist, so the write fails, which is reported both by the result and
  // by a warning. The whole event list is compared, so the two saves before it must have been
  // silent.
  EXPECT_FALSE(panel.saveCoverAs(folder.file("no such folder/x.png")));
  EXPECT_EQ(recorder.events,
            std::vector<std::string>{"warning: Can not write the file: " + folder.file("no such folder/x.png")});
}

// The fields and the cover are one save: when it fails, neither lands, and it is said.
TEST_F(CoverPanelTest, ASaveOfFieldsAndCoverThatFailsLeavesTheFileAsItWas) {
  const std::string path = addSong("song.mp3");
  const Bytes original = readBytes(path);
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  QTest::keyClicks(window->TitleEdit, " Saved");
  ASSERT_TRUE(window->coverPanel->setCoverFromFile(images.file("front.jpg")));
  // Armed after the song is written and the window is open, so that the fault hits the save and
  // nothing before it.
  filefaults::failAtStep(1);
  window->SaveTagAction->trigger();
  // Disarmed at once, since the reads below and later tests need files that work.
  filefaults::disarm();
  // Must stop the test when it fails, because front() of an empty vector is undefined.
  ASSERT_EQ(recorder.events.size(), 1u);
  // rfind() with position 0 can match only at the start, so this checks the beginning of the
  // message and leaves its ending open.
  EXPECT_EQ(recorder.events.front().rfind("warning: Can not save tag to the file: " + path, 0), 0u) << recorder.events.front();
  EXPECT_EQ(readBytes(path), original);
  EXPECT_FALSE(readFrontCover(path));
}

}  // namespace
