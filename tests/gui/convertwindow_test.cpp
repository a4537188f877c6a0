// The Convert menu in the window: a dialog previews every selected file with the clashes in red,
// OK runs the conversion with its progress dialog, and "Undo Save" takes it back whole, names too.
#include <gtest/gtest.h>

#include <QAction>
#include <QBrush>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <map>

#include "core/tagsave.h"
#include "encodedfiles.h"
#include "guisupport.h"
#include "recorder.h"
#include "testfiles.h"
#include "workbench/convertdialog.h"
#include "workbench/mainwindow.h"
#include "workbench/previewmodel.h"

namespace {

// The first two names fit "%tracknumber% - %artist% - %title%"; "Bonus.ape" has no " - " and does
// not. The list is compared as it stands with folderNames after an undo, so its order counts.
const std::vector<std::string> albumNames = {"01 - Band - first song.ape", "02 - Band - second song.ape",
                                             "Bonus.ape"};

// The window is declared last and so destroyed first, while the recorder and the folder still
// exist.
class ConvertWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    clearSettings();
    for (const std::string& name : albumNames) std::filesystem::copy_file(encodedFile("tone.ape"), folder.file(name));
    window = openWindow(folder.path());
    window->files->selectAll();
  }

  // Opens the dialog of that Convert command and waits for its whole preview.
  ConvertDialog* openDialog(std::size_t command) {
    // trigger() has to come back with the dialog still open, since it is looked up as a child of
    // the window right after.
    window->ConvertActions[command]->trigger();
    auto* dialog = window->findChild<ConvertDialog*>();
    EXPECT_NE(dialog, nullptr);
    // ASSERT_ macros need a function that returns void, so a missing dialog is only reported here
    // and the callers stop on the null pointer.
    if (dialog) EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->previewComplete(); }, 5000));
    return dialog;
  }
  static void setFormat(ConvertDialog* dialog, const QString& format) {
    dialog->formatBox->setCurrentText(format);
    // Waited for again, so that the rows read next belong to the new format.
    EXPECT_TRUE(QTest::qWaitFor([dialog] { return dialog->previewComplete(); }, 5000));
  }
  // Each file of the preview: what it becomes, and whether it is red.
  static std::map<QString, std::pair<QString, bool>> previewRows(const ConvertDialog* dialog) {
    std::map<QString, std::pair<QString, bool>> rows;
    const PreviewModel* model = dialog->preview();
    // Column 0 holds the present name, column 2 the outcome. A cell without a foreground colour
    // yields a default brush, which is black and so not red.
    for (int row = 0; row < model->rowCount(); ++row)
      rows[model->data(model->index(row, 0), Qt::DisplayRole).toString()] = {
          model->data(model->index(row, 2), Qt::DisplayRole).toString(),
          model->data(model->index(row, 2), Qt::ForegroundRole).value<QBrush>().color() == Qt::red};
    return rows;
  }
  std::string title(const std::string& name) const {
    // Read from the disk and not from the window, so it shows what a conversion or an undo really
    // wrote.
    Tag tag;
    EXPECT_TRUE(readWholeTag(folder.file(name), tag)) << name;
    return tag.firstValue("TITLE");
  }

  TempFolder folder;
  Recorder recorder;
  std::unique_ptr<TMainForm> window;
};

TEST_F(ConvertWindow, NamesToTagsPreviewedRunAndUndone) {
  ConvertDialog* dialog = openDialog(1);
  ASSERT_NE(dialog, nullptr);
  setFormat(dialog, "%tracknumber% - %artist% - %title%");
  auto rows = previewRows(dialog);
  // Checked first because operator[] adds an entry of empty text and false for a missing name,
  // which would satisfy the EXPECT_FALSE below.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows["01 - Band - first song.ape"], std::make_pair(QString("TRACKNUMBER=01; ARTIST=Band; TITLE=first song"), false));
  EXPECT_FALSE(rows["02 - Band - second song.ape"].second);
  EXPECT_TRUE(rows["Bonus.ape"].second);
  EXPECT_EQ(title(albumNames[0]), "") << "nothing is written before OK";

  dialog->buttons->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(title(albumNames[0]), "first song");
  EXPECT_EQ(title(albumNames[1]), "second song");
  // One event for the whole run: the two matching files are written although the third is refused.
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_NE(recorder.events[0].find("The name does not match the format"), std::string::npos);

  window->UndoSaveAction->trigger();
  EXPECT_EQ(title(albumNames[0]), "");
  EXPECT_EQ(title(albumNames[1]), "");
}

TEST_F(ConvertWindow, RenamesWithSubFoldersAndClashesComeBackWithUndo) {
  for (std::size_t i = 0; i < albumNames.size(); ++i) {
    TagChanges changes;
    // i = 0 gives "Song 0", while i = 1 and i = 2 both give "Song 1", so the last two files clash.
    changes.keys = {{KeyChange::Kind::set, "ARTIST", {"Band"}},
                    {KeyChange::Kind::set, "TITLE", {i == 2 ? "Song 1" : "Song " + std::to_string(i)}}};
    ASSERT_TRUE(saveTagChanges(folder.file(albumNames[i]), changes));
  }
  ConvertDialog* dialog = openDialog(0);
  ASSERT_NE(dialog, nullptr);
  setFormat(dialog, "%artist%/%title%");
  // Two files would get "Band/Song 1.ape": both are red, the third goes ahead.
  auto rows = previewRows(dialog);
  EXPECT_EQ(rows[QString::fromStdString(albumNames[0])], std::make_pair(QString("Band/Song 0.ape"), false));
  EXPECT_TRUE(rows[QString::fromStdString(albumNames[1])].second);
  EXPECT_TRUE(rows[QString::fromStdString(albumNames[2])].second);

  dialog->buttons->button(QDialogButtonBox::Ok)->click();
  ASSERT_TRUE(waitForScan(*window));
  EXPECT_EQ(folderNames(folder.path()), (std::vector<std::string>{albumNames[1], "Band", albumNames[2]}));
  EXPECT_EQ(folderNames(folder.file("Band")), std::vector<std::string>{"Song 0.ape"});
  // The two clashing files stay listed; the one moved into "Band" is no longer among the rows.
  EXPECT_EQ(listedNames(*window).size(), 2);

  window->UndoSaveAction->trigger();
  ASSERT_TRUE(waitForScan(*window));
  // An exact match, so the folder "Band" that the renames made has to be gone as well.
  EXPECT_EQ(folderNames(folder.path()), albumNames);
  // The next open offers the format used last.
  window->files->selectAll();
  dialog = openDialog(0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->formatBox->itemText(0), "%artist%/%title%");
  dialog->reject();
}

}  // namespace
