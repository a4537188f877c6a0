/*
 * Tests the main window as a whole, from its captions to the bytes it writes. The fixture starts
 * with an empty settings store and a folder of its own; a typical test fills the folder, opens the
 * window on it, acts through actions, buttons or the mouse and compares rows, panel, status text
 * and files. The recorder collects message boxes and shell calls, so an empty event list means
 * that neither took place. Selecting another row and coming back makes the panel read the file
 * again, which is how the tests tell stored tags from texts merely left in the fields.
 */
#include "workbench/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <filesystem>
#include <functional>

#include "../formats/mp4fixtures.h"
#include "../formats/oggfixtures.h"
#include "asffixture.h"
#include "core/audiocheck.h"
#include "guisupport.h"
#include "recorder.h"
#include "testfiles.h"
#include "workbench/filelist.h"
#include "workbench/foldermodel.h"
#include "workbench/foldertree.h"
#include "workbench/settings.h"
#include "workbench/settingsform.h"

namespace {

// Members are made before SetUp() and destroyed after TearDown(), so workingFolder holds the
// folder the process was in before the test body could change it.
class MainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    clearSettings();
  }
  // One test makes the temporary folder the working folder. The process has to leave it before the
  // folder is removed, or the tests that follow would run in a folder that no longer exists.
  void TearDown() override { QDir::setCurrent(workingFolder); }

  // An audio file of a few bytes: no format reads it, it still gets its row.
  void addFile(const std::string& name, const std::string& content = "not really audio") {
    writeBytes(folder.file(name), toBytes(content));
  }
  static QList<QAction*> actionsOf(const QWidget* widget) { return widget->actions(); }
  // Separators have an empty text and show up as "" in the expected lists. With iconTexts the
  // short captions of the tool bar are read, which Qt derives from the text, without the & marks,
  // when none was set.
  static QStringList textsOf(const QList<QAction*>& actions, bool iconTexts = false) {
    QStringList texts;
    for (const QAction* action : actions) texts << (iconTexts ? action->iconText() : action->text());
    return texts;
  }
  static bool commandsEnabled(const TMainForm& window) {
    // The two values are equal just when the five actions agree. With four enabled and one not,
    // all is false and any is true, and the check fails.
    const bool all = window.PlayAction->isEnabled() && window.SaveTagAction->isEnabled() &&
                     window.RemoveTagAction->isEnabled() && window.CopyTagAction->isEnabled() &&
                     window.PasteTagAction->isEnabled();
    const bool any = window.PlayAction->isEnabled() || window.SaveTagAction->isEnabled() ||
                     window.RemoveTagAction->isEnabled() || window.CopyTagAction->isEnabled() ||
                     window.PasteTagAction->isEnabled();
    EXPECT_EQ(all, any) << "the five commands are enabled together";
    EXPECT_EQ(window.Button1->isEnabled(), all) << "the buttons follow their actions";
    return all;
  }
  // texts needs eight entries in the order of panelTexts(), since it is indexed by field and a
  // shorter list would be read past its end.
  static void setPanel(TMainForm& window, const QStringList& texts) {
    const QList<QLineEdit*> edits = {window.TitleEdit, window.ArtistEdit, window.AlbumEdit, window.TrackEdit,
                                     window.YearEdit,  window.GenreEdit,  window.CommentEdit, window.CopyrightEdit};
    for (qsizetype field = 0; field < edits.size(); ++field) edits[field]->setText(texts[field]);
  }
  // As a click in the tree would.
  static void chooseFolder(TMainForm& window, const std::string& path) {
    // Changing the current index counts as a choice of the user and starts a scan, unlike
    // selectFolder(), which announces nothing.
    window.ShellTreeView1->setCurrentIndex(window.ShellTreeView1->folders()->folderIndex(path));
  }

  TempFolder folder;
  QString workingFolder = QDir::currentPath();
  Recorder recorder;
};

// One empty text for each of the eight panel fields.
const QStringList emptyPanel(8, QString());

}  // namespace

TEST_F(MainWindow, LayoutCaptionsMenusAndToolBar) {
  // This window is not shown; captions, menus and headers are in place once it has been
  // constructed.
  TMainForm window;
  EXPECT_EQ(window.windowTitle(), "Quenmar Velmora");
  EXPECT_EQ(textsOf(window.FileMenu->actions()), QStringList({"&Refresh", "&Options", "", "&Exit"}));
  EXPECT_EQ(textsOf(window.ActionMenu->actions()),
            QStringList({"&Save Tag", "&Remove Tag", "", "Copy Tag", "Paste Tag", "", "Revert", "Undo Save"}));
  EXPECT_EQ(window.ToolsMenu->actions().size(), 6);
  EXPECT_EQ(textsOf(window.HelpMenu->actions()),
            QStringList({"&Help Content", "&Web site...", "Check Updates...", "&About"}));
  QStringList menus;
  for (const QAction* menu : window.menuBar()->actions()) menus << menu->text();
  // The album tools' menu stands between the design's Action and Tools menus.
  EXPECT_EQ(menus, QStringList({"&File", "&Action", "&Convert", "&Tools", "&Help"}));

  const QList<QAction*> tools = window.ToolBar1->actions();
  // Five commands, one separator and four launch actions make the ten.
  ASSERT_EQ(tools.size(), 10);
  EXPECT_EQ(textsOf(tools.mid(0, 5), true), QStringList({"Play", "Refresh", "Copy Tag", "Paste Tag", "Options"}));
  EXPECT_TRUE(tools[5]->isSeparator());
  // The tool bar shows four of the launch actions, in an order that differs from their order in
  // the array.
  EXPECT_EQ(tools.mid(6), QList<QAction*>({window.LaunchActions[0], window.LaunchActions[1],
                                           window.LaunchActions[5], window.LaunchActions[2]}));
  EXPECT_EQ(window.RefreshAction->toolTip(), "Refresh Folder");
  EXPECT_EQ(window.PopupActionBar1->actions(), QList<QAction*>({window.PlayAction}));

  EXPECT_EQ(window.PageControl1->tabText(0), " Tag Info ");
  EXPECT_EQ(QStringList({window.Button3->text(), window.Button4->text(), window.Button5->text(),
                         window.Button1->text(), window.Button2->text()}),
            QStringList({"Copy Tag", "Paste Tag", "Clear", "Save Tag", "Remove Tag"}));
  QStringList headers;
  // Stops at FileColumnCount, so the optional columns that follow the fixed ones are left out.
  for (int column = 0; column < FileColumnCount; ++column)
    headers << window.filesModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  EXPECT_EQ(headers, QStringList({"File", "Title", "Artist", "Duration", "Last Modified"}));
  EXPECT_EQ(window.files->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(window.files->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(MainWindow, ScanListsTheNonEmptyAudioFilesOfTheFolderOnly) {
  addFile("a.mp3");
  addFile("b.ogg");
  addFile("c.txt");
  addFile("d.mp3", "");
  // A file of its own beside a.mp3 where names are case-sensitive; both have to be listed.
  addFile("A.MP3");
  addFile(".hidden.mp3");
  // A folder with an audio file's name is no file, and the file in "sub" lies below the listed
  // folder. Neither gets a row.
  std::filesystem::create_directory(folder.file("e.mp3"));
  std::filesystem::create_directory(folder.file("sub"));
  addFile("sub/f.mp3");
  auto window = openWindow(folder.path());

  QStringList expected = {"a.mp3", "A.MP3", ".hidden.mp3", "b.ogg"};
  QStringList listed = listedNames(*window);
  // Sorting both sides the same way leaves the order out of this test, which is about which files
  // are listed.
  listed.sort();
  expected.sort();
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(statusText(*window), QString("Total files found: %1").arg(expected.size()));
  EXPECT_EQ(window->filesModel->row(0).duration, "0:00") << "a file no reader understands";
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(MainWindow, DurationsRoundToWholeSecondsHalfToEven) {
  // The test needs the external encoder for files with exact play times and is skipped without it.
  if (!haveProgram("oggenc")) GTEST_SKIP() << "oggenc is not installed";
  // Silence at 8000 Hz: the last granule position is the sample count, so the play times are exact.
  const std::pair<const char*, double> lengths[] = {{"a.ogg", 59.4}, {"b.ogg", 59.5}, {"c.ogg", 60.5}, {"d.ogg", 61.5}};
  TempFolder raw;
  for (const auto& [name, seconds] : lengths) {
    // Two bytes a sample: 59.5 seconds make 476000 samples and 952000 bytes. The cast comes before
    // the doubling, so the size is always a whole number of samples.
    writeBytes(raw.file("silence.raw"), Bytes(static_cast<std::size_t>(seconds * 8000) * 2, 0));
    ASSERT_EQ(runProgram({"oggenc", "-Q", "-r", "-R", "8000", "-C", "1", "-B", "16", "-o", folder.file(name),
                          raw.file("silence.raw")}),
              0);
  }
  auto window = openWindow(folder.path());
  ASSERT_EQ(window->filesModel->rowCount(), 4);
  QStringList durations;
  for (const char* name : {"a.ogg", "b.ogg", "c.ogg", "d.ogg"})
    durations << window->filesModel->row(static_cast<int>(listedNames(*window).indexOf(name))).duration;
  // Halves go to the even second: 59.5 becomes 60 and 60.5 becomes 60 too, both "1:00", while 61.5
  // becomes 62, "1:02". Rounding halves up would give "1:01" for the third file.
  EXPECT_EQ(durations, QStringList({"0:59", "1:00", "1:00", "1:02"}));
}

TEST_F(MainWindow, AnEmptyFolderAndAVanishedRememberedFolder) {
  auto window = openWindow(folder.path());
  EXPECT_EQ(window->filesModel->rowCount(), 0);
  EXPECT_EQ(statusText(*window), "Total files found: 0");
  window.reset();

  const std::string gone = folder.file("gone");
  std::filesystem::create_directory(gone);
  // With the remembered folder gone, the window falls back to the working folder, so that is set
  // to a folder the test controls.
  QDir::setCurrent(QString::fromStdString(folder.path()));
  std::filesystem::remove(gone);
  // Added after the empty folder was checked, so the second window has one file to list.
  addFile("here.mp3");
  window = openWindow(gone);
  // The tree shows the working folder, which is the one listed.
  EXPECT_EQ(window->ShellTreeView1->selectedPath(), folder.path());
  EXPECT_EQ(listedNames(*window), QStringList({"here.mp3"}));
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(MainWindow, TypeSwitchesTakeEffectAtTheNextScan) {
  addFile("a.mp3");
  addFile("b.ogg");
  auto window = openWindow(folder.path());
  EXPECT_EQ(window->filesModel->rowCount(), 2);

  window->OptionsAction->trigger();
  EXPECT_TRUE(window->settingsForm->isVisible());
  // A click flips the switch in AppConfig at once, while the rows on show stay until the next
  // scan.
  window->settingsForm->MP3Box->click();
  window->settingsForm->OGGBox->click();
  EXPECT_FALSE(AppConfig.lists("mp3"));
  EXPECT_FALSE(AppConfig.lists("ogg"));
  EXPECT_EQ(window->filesModel->rowCount(), 2) << "the list is not refreshed by the switch";
  refreshAndWait(*window);
  EXPECT_EQ(window->filesModel->rowCount(), 0);
  EXPECT_EQ(statusText(*window), "Total files found: 0");

  // The types come back one after the other, so a switch that acted on the wrong type would show
  // up as the wrong row.
  window->settingsForm->MP3Box->click();
  refreshAndWait(*window);
  EXPECT_EQ(listedNames(*window), QStringList({"a.mp3"}));
  window->settingsForm->OGGBox->click();
  refreshAndWait(*window);
  EXPECT_EQ(window->filesModel->rowCount(), 2);
}

// Ok keeps every click; Cancel and Escape put back what was clicked since the dialog was shown.
TEST_F(MainWindow, OptionsCancelPutsBackWhatWasClicked) {
  auto window = openWindow(folder.path());
  TsettingsForm& options = *window->settingsForm;
  // Both ways of closing run on the same dialog. The second round starts from the right state only
  // if the first put back everything it had changed.
  for (const auto& close : std::vector<std::function<void()>>{
           [&] { options.CancelButton->click(); }, [&] { QTest::keyClick(&options, Qt::Key_Escape); }}) {
    // Showing the dialog again sets the state to which Cancel returns, so it has to happen before
    // the clicks.
    window->OptionsAction->trigger();
    options.OGGBox->click();
    options.VerifyAudioBox->click();
    options.SubfoldersBox->click();
    EXPECT_FALSE(AppConfig.lists("ogg"));
    // The switch of the audio check takes effect outside the dialog as well, so closing has to
    // restore both AppConfig.verifyAudio and the check itself.
    EXPECT_FALSE(audioCheckOn());
    close();
    EXPECT_FALSE(options.isVisible());
    EXPECT_TRUE(AppConfig.lists("ogg"));
    EXPECT_TRUE(options.OGGBox->isChecked());
    EXPECT_TRUE(AppConfig.verifyAudio);
    EXPECT_TRUE(audioCheckOn());
    EXPECT_FALSE(AppConfig.includeSubfolders);
    EXPECT_FALSE(window->SubfoldersAction->isChecked()) << "the tool bar follows the box back";
  }
  // The third round ends with Ok. The type is on again after the two rounds before, so this click
  // turns it off.
  window->OptionsAction->trigger();
  options.OGGBox->click();
  options.Button1->click();
  EXPECT_FALSE(AppConfig.lists("ogg")) << "Ok keeps the click";
}

TEST_F(MainWindow, StartsSortedByNameZToAThenFollowsHeaderClicks) {
  for (const char* name : {"b.mp3", "C.mp3", "a.mp3", "d.mp3"}) addFile(name);
  auto window = openWindow(folder.path());
  // Case is ignored: "C" stands between "d" and "b". By character codes the capital would have
  // come last in this direction.
  EXPECT_EQ(listedNames(*window), QStringList({"d.mp3", "C.mp3", "b.mp3", "a.mp3"}));
  EXPECT_EQ(columnArrow(window->files, FileNameColumn), ColumnArrow::Down);

  QHeaderView* header = window->files->horizontalHeader();
  const auto clickHeader = [&](int column) {
    // Ten pixels in from the section's left edge, to stay clear of the border where a press would
    // resize the column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  };
  // The column is already the sorted one, so the click reverses its direction.
  clickHeader(FileNameColumn);
  EXPECT_EQ(listedNames(*window), QStringList({"a.mp3", "b.mp3", "C.mp3", "d.mp3"}));
  EXPECT_EQ(columnArrow(window->files, FileNameColumn), ColumnArrow::Up);

  // A column not sorted before: the arrow moves there and leaves the first one.
  clickHeader(DurationColumn);
  EXPECT_EQ(columnArrow(window->files, DurationColumn), ColumnArrow::Up);
  EXPECT_EQ(columnArrow(window->files, FileNameColumn), ColumnArrow::None);
  // Longest first; equal durations keep the name order they had.
  std::vector<std::pair<std::int64_t, QString>> shown;
  // The seconds are negated so that an ascending comparison means longest first. The four files
  // have the same content and so equal durations, which puts the name rule for ties to the test.
  for (int row = 0; row < window->filesModel->rowCount(); ++row)
    shown.emplace_back(-window->filesModel->row(row).seconds, window->filesModel->row(row).name);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
    return a.first < b.first || (a.first == b.first && a.second.compare(b.second, Qt::CaseInsensitive) < 0);
  }));
}

TEST_F(MainWindow, ChoosingAnotherFolderDuringAScanStopsItAndListsTheNewFolder) {
  TempFolder large;
  // Enough files that the scan is still going when the first rows arrive.
  for (int i = 0; i < 3000; ++i) writeBytes(large.file("track" + std::to_string(i) + ".mp3"), toBytes("x"));
  addFile("one.mp3");
  addFile("two.mp3");
  auto window = openWindow(folder.path());

  QStringList endTexts;
  // Notes the status at the moment each scan ends; the next scan replaces that text.
  QObject::connect(window.get(), &TMainForm::scanFinished, [&] { endTexts << statusText(*window); });
  // Once some rows of the large folder are in (shown or not yet), the user picks the small folder again.
  QTimer poll;
  // A timer of 0 ms fires whenever the event loop comes round, so the choice falls in the middle
  // of the running scan.
  QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
    // Counts rows that have arrived even if the list does not show them yet. The two rows of the
    // small folder stay below the limit, so they cannot set this off.
    if (window->filesModel->totalRows() < 20) return;
    // Stopped before the choice, so that the folder is chosen once only.
    poll.stop();
    chooseFolder(*window, folder.path());
  });
  chooseFolder(*window, large.path());
  poll.start(0);
  // Two ends are due: that of the stopped scan and that of the small folder's.
  ASSERT_TRUE(QTest::qWaitFor([&] { return endTexts.size() >= 2; }, 30000));
  // Takes the number behind the fixed words, so "Total files found: 57" gives 57. Another text
  // would give 0 and fail the next check.
  const int partial = endTexts[0].mid(QString("Total files found: ").size()).toInt();
  EXPECT_GE(partial, 20);
  EXPECT_LT(partial, 3000) << "the large folder's scan was stopped";
  EXPECT_EQ(endTexts[1], "Total files found: 2");
  EXPECT_EQ(listedNames(*window), QStringList({"two.mp3", "one.mp3"}));
  // The choice that came last is the one remembered.
  EXPECT_EQ(AppConfig.archive, folder.path());
  EXPECT_TRUE(recorder.events.empty());
}

// Showing a folder opens its parents and reads their sub-folders again; one of them gone meanwhile
// moves nothing the user chose, so no second scan starts.
TEST(FolderTreeSelection, ShowingAFolderWhoseSiblingVanishedIsNoChoiceOfTheUser) {
  ensureApplication();
  TempFolder root;
  for (const char* name : {"a", "b", "c"}) std::filesystem::create_directory(root.file(name));
  FolderTree tree;
  tree.show();  // only a shown tree scrolls to its current folder
  QSignalSpy chosen(&tree, &FolderTree::folderSelected);
  // Looks up "c" while "a" still exists, so the removal that follows happens behind the tree's
  // back.
  ASSERT_TRUE(tree.folders()->folderIndex(root.file("c")).isValid());
  std::filesystem::remove(root.file("a"));
  // Selects in code, which has to leave the signal count at 0 although a row above the chosen one
  // disappears on the way.
  ASSERT_TRUE(tree.selectFolder(root.file("c")));
  EXPECT_EQ(tree.selectedPath(), root.file("c"));
  EXPECT_FALSE(tree.folders()->folderIndex(root.file("a")).isValid()) << "the vanished folder left the tree";
  EXPECT_EQ(chosen.count(), 0);
  // Goes the way of a click in the tree, as a counter-check that the signal is not simply silent.
  tree.setCurrentIndex(tree.folders()->folderIndex(root.file("b")));
  EXPECT_EQ(chosen.count(), 1) << "a move of the user's still counts";
}

TEST_F(MainWindow, CommandsAreEnabledOnceARowIsSelected) {
  addFile("a.mp3");
  auto window = openWindow(folder.path());
  // A finished scan selects no row by itself, so the commands start out disabled.
  EXPECT_FALSE(commandsEnabled(*window));
  ASSERT_TRUE(selectFile(*window, "a.mp3"));
  EXPECT_TRUE(commandsEnabled(*window));

  // A refresh empties the list and takes the commands on the selection with it: none of them can
  // name an empty file.
  refreshAndWait(*window);
  EXPECT_EQ(window->selectedRow(), -1);
  EXPECT_FALSE(commandsEnabled(*window));
  // The bytes are compared at the end, so even a write that raised no message would be noticed.
  const Bytes before = readBytes(folder.file("a.mp3"));
  // The fields are filled so that a save acting without a selection would have something to write.
  setPanel(*window, {"t", "a", "al", "1", "2000", "g", "c", "cp"});
  window->SaveTagAction->trigger();
  window->RemoveTagAction->trigger();
  window->PlayAction->trigger();
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(readBytes(folder.file("a.mp3")), before);
}

TEST_F(MainWindow, ShowSaveAndRemoveTheTagOfAnMp3Row) {
  addFile("song.mp3");
  addFile("other.mp3");
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  // Selecting a file without a tag empties the panel and raises no error.
  EXPECT_EQ(panelTexts(*window), emptyPanel) << "no ID3v2 tag yet";

  setPanel(*window, {"Title One", "The Band", "An Album", "5", "1999", "Rock", "Nice", "(c) us"});
  // Saves through the button here and through the action further down; both have to lead to the
  // same save.
  QTest::mouseClick(window->Button1, Qt::LeftButton);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(panelTexts(*window), QStringList({"Title One", "The Band", "An Album", "5", "1999", "Rock", "Nice", "(c) us"}));
  const int row = window->selectedRow();
  ASSERT_GE(row, 0);
  EXPECT_EQ(window->filesModel->row(row).name, "song.mp3");
  EXPECT_EQ(window->filesModel->row(row).title, "Title One");
  EXPECT_EQ(window->filesModel->row(row).artist, "The Band");

  // The panel shows the file's tag again after a save, so a refused track disappears from the
  // field while the new title stays.
  window->TrackEdit->setText("five");
  window->TitleEdit->setText("Title Two");
  window->SaveTagAction->trigger();
  EXPECT_EQ(window->TrackEdit->text(), "") << "a track that is no number is not stored";
  EXPECT_EQ(window->filesModel->row(window->selectedRow()).title, "Title Two");

  // Going to the other row and back makes the panel read the file again, which shows that the
  // title was really stored.
  ASSERT_TRUE(selectFile(*window, "other.mp3"));
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  EXPECT_EQ(window->TitleEdit->text(), "Title Two") << "the file holds the saved tag";

  QTest::mouseClick(window->Button2, Qt::LeftButton);
  EXPECT_EQ(panelTexts(*window), emptyPanel);
  // Removing clears the panel and the file but leaves the row as it was, so row and file differ
  // until the list is read again.
  EXPECT_EQ(window->filesModel->row(window->selectedRow()).title, "Title Two") << "the row keeps its cells";
  ASSERT_TRUE(selectFile(*window, "other.mp3"));
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  EXPECT_EQ(panelTexts(*window), emptyPanel) << "the tag is gone from the file";
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(MainWindow, ClearChangesNoFileAndASaveAfterItWritesEmptyFields) {
  addFile("song.mp3");
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  setPanel(*window, {"T", "A", "Al", "3", "2001", "Jazz", "C", "Cp"});
  window->SaveTagAction->trigger();
  // The state after the first save. Clear has to leave these bytes alone, and the save after it
  // has to change them.
  const Bytes saved = readBytes(folder.file("song.mp3"));

  QTest::mouseClick(window->Button5, Qt::LeftButton);
  EXPECT_EQ(panelTexts(*window), emptyPanel);
  EXPECT_EQ(readBytes(folder.file("song.mp3")), saved);
  // Saving empty fields is still a save: it writes the file and empties the title in the row.
  window->SaveTagAction->trigger();
  EXPECT_EQ(panelTexts(*window), emptyPanel);
  EXPECT_EQ(window->filesModel->row(window->selectedRow()).title, "");
  EXPECT_NE(readBytes(folder.file("song.mp3")), saved);
}

TEST_F(MainWindow, CopyAndPasteCarryThePanelToAnotherFile) {
  addFile("first.mp3");
  addFile("second.mp3");
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "first.mp3"));
  setPanel(*window, {"T", "A", "Al", "3/12", "2001", "Jazz", "C", "Cp"});
  // Pasting before anything was copied empties the fields just filled, which is why they are
  // filled again below.
  window->PasteTagAction->trigger();
  EXPECT_EQ(panelTexts(*window), emptyPanel) << "nothing was copied yet";

  setPanel(*window, {"T", "A", "Al", "3/12", "2001", "Jazz", "C", "Cp"});
  QTest::mouseClick(window->Button3, Qt::LeftButton);  // unsaved texts are copied
  ASSERT_TRUE(selectFile(*window, "second.mp3"));
  // The copied texts live apart from the panel: selecting the second file empties the fields, and
  // the paste still brings them back.
  EXPECT_EQ(panelTexts(*window), emptyPanel);
  QTest::mouseClick(window->Button4, Qt::LeftButton);
  EXPECT_EQ(panelTexts(*window), QStringList({"T", "A", "Al", "3/12", "2001", "Jazz", "C", "Cp"}));
  // Pasting fills the panel alone; the second file is written here.
  window->SaveTagAction->trigger();
  EXPECT_EQ(panelTexts(*window), QStringList({"T", "A", "Al", "", "2001", "Jazz", "C", "Cp"}))
      << "3/12 is no number for an .mp3 track";
  ASSERT_TRUE(selectFile(*window, "first.mp3"));
  EXPECT_EQ(panelTexts(*window), emptyPanel) << "the first file was never saved";
}

TEST_F(MainWindow, LongAndMultiLineTextsPassThePanelWhole) {
  TMainForm window;
  audiotag tag;
  // Longer than the 250 characters the field accepts from the user. A tag read from a file must
  // not be cut, or saving it again would lose the rest.
  tag.Title = std::string(300, 'x');
  // A one-line field has to hand back the line break exactly as it got it.
  tag.Comment = "line one\r\nline two";
  tag.Artist = "Björk — 東京";
  window.filltags(tag);
  audiotag back;
  window.savetags(back);
  // Compares the whole tag, so the fields left empty have to come back empty too.
  EXPECT_EQ(back, tag);
  // Clearing brings back the field's limit of 250, which the longer title must not have changed
  // for good.
  window.ClearAll();
  EXPECT_EQ(window.TitleEdit->maxLength(), 250);
}

TEST_F(MainWindow, PlayOpensTheSelectedFile) {
  addFile("my song.mp3");
  auto window = openWindow(folder.path());
  // Without a selected row the command has nothing to open, so no event is recorded.
  window->PlayAction->trigger();
  EXPECT_TRUE(recorder.events.empty());
  ASSERT_TRUE(selectFile(*window, "my song.mp3"));
  window->PlayAction->trigger();
  const QModelIndex cell = window->filesModel->index(window->selectedRow(), 0);
  // A double click on the row opens the same file as the command, hence the same event twice.
  QTest::mouseDClick(window->files->viewport(), Qt::LeftButton, {}, window->files->visualRect(cell).center());
  const std::string expected = "open file: " + folder.file("my song.mp3");
  EXPECT_EQ(recorder.events, (std::vector<std::string>{expected, expected})) << "Play, then a double click";
}

TEST_F(MainWindow, SettingsAreWrittenAtExitAndReadAtTheNextStart) {
  auto window = openWindow("");
  chooseFolder(*window, folder.path());
  ASSERT_TRUE(waitForScan(*window));
  // Switches this type off, so that one value differs from the others in the store.
  window->settingsForm->OGGBox->click();
  window->ExitAction->trigger();
  EXPECT_FALSE(window->isVisible());
  // The window is destroyed before the store is read, so the values do not depend on it being
  // alive.
  window.reset();

  EXPECT_EQ(storedSetting("archive").toString().toStdString(), folder.path());
  EXPECT_EQ(storedSetting("path").toString(), QCoreApplication::applicationDirPath() + '/');
  // Switches are stored as 0 and 1.
  EXPECT_EQ(storedSetting("ogg").toInt(), 0);
  for (const char* type : {"mp3", "wma", "ape"}) EXPECT_EQ(storedSetting(type).toInt(), 1) << type;

  // Built by hand, because openWindow() would store a folder first and hide whether the exit had
  // done so.
  window = std::make_unique<TMainForm>();
  window->show();
  ASSERT_TRUE(waitForScan(*window));
  EXPECT_EQ(window->ShellTreeView1->selectedPath(), folder.path());
  EXPECT_FALSE(window->settingsForm->OGGBox->isChecked());
  EXPECT_TRUE(window->settingsForm->MP3Box->isChecked());
}

// Every row of the dispatch table through the window: the panel after a save shows what the file
// now holds, and after a remove the file holds no tag.
TEST_F(MainWindow, SaveAndRemoveTheTagOfEveryRow) {
  struct Case {
    const char* name;
    Bytes content;
    const char* copyrightShown;  // after the save; an Ogg Vorbis file shows its vendor string there
    const char* copyrightAfterRemove;
  };
  const Case cases[] = {
      {"song.mp3", toBytes("not really audio"), "(c) us", ""},
      {"song.ogg", oggfixture::vorbisFile({}), "fixture vendor", "fixture vendor"},
      {"song.ape", toBytes(std::string(1000, 'x')), "(c) us", ""},  // longer than an ID3v1 tag
      {"song.wma", asf::typicalFile(), "(c) us", ""},
      {"song.m4a", mp4fixture::file({}), "(c) us", ""},
  };
  for (const Case& c : cases) writeBytes(folder.file(c.name), c.content);
  // Gives the test another row to go to, so that coming back reads the file again.
  addFile("other.mp3");
  auto window = openWindow(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(selectFile(*window, c.name)) << "the row lists the file";
    setPanel(*window, {"Title One", "The Band", "An Album", "5", "1999", "Rock", "Nice", "(c) us"});
    window->SaveTagAction->trigger();
    EXPECT_EQ(panelTexts(*window),
              QStringList({"Title One", "The Band", "An Album", "5", "1999", "Rock", "Nice", c.copyrightShown}));
    EXPECT_EQ(window->filesModel->row(window->selectedRow()).title, "Title One");
    EXPECT_EQ(window->filesModel->row(window->selectedRow()).artist, "The Band");

    window->RemoveTagAction->trigger();
    // Directly after the remove the panel is blank in all fields, even for the Ogg file, whose
    // vendor string returns with the next reading.
    EXPECT_EQ(panelTexts(*window), emptyPanel);
    ASSERT_TRUE(selectFile(*window, "other.mp3"));
    ASSERT_TRUE(selectFile(*window, c.name));
    QStringList removed = emptyPanel;
    removed.back() = c.copyrightAfterRemove;
    EXPECT_EQ(panelTexts(*window), removed) << "the tag is gone from the file";
  }
  EXPECT_EQ(recorder.events, std::vector<std::string>{});
}

// Names that are not UTF-8 keep their bytes from the folder to the file and back to the settings.
TEST_F(MainWindow, FileAndFolderNamesThatAreNotUtf8) {
  // 0xE9 is followed by "m" and 0xFF fits nowhere, so neither is valid UTF-8. Folder and file get
  // different bytes, to test both parts of the path.
  const std::string album = folder.file("Alb\xE9m \xFF");
  std::filesystem::create_directory(album);
  const std::string song = "caf\xE9 \xFE.mp3";
  writeBytes(album + "/" + song, toBytes("not really audio"));
  writeBytes(album + "/other.mp3", toBytes("not really audio"));
  storeSetting("archive", QByteArray::fromStdString(album));  // as the window stores such a name
  // Not opened through openWindow(), which would store the folder as text and lose its bytes.
  auto window = std::make_unique<TMainForm>();
  window->show();
  ASSERT_TRUE(waitForScan(*window));
  EXPECT_EQ(window->ShellTreeView1->selectedPath(), album) << "the remembered folder is selected";
  // The list shows the decoded name, so rows are looked up by it, while selectedfile() has to give
  // back the original bytes.
  const QString shown = QFile::decodeName(song.c_str());
  ASSERT_EQ(listedNames(*window), QStringList({"other.mp3", shown}));

  ASSERT_TRUE(selectFile(*window, shown));
  EXPECT_EQ(window->selectedfile(), album + "/" + song);
  setPanel(*window, {"T", "A", "Al", "3", "2001", "Jazz", "C", "Cp"});
  window->SaveTagAction->trigger();
  EXPECT_TRUE(recorder.events.empty());
  // Leaving the row and returning shows that the tag went into the file with the odd name.
  ASSERT_TRUE(selectFile(*window, "other.mp3"));
  ASSERT_TRUE(selectFile(*window, shown));
  EXPECT_EQ(panelTexts(*window), QStringList({"T", "A", "Al", "3", "2001", "Jazz", "C", "Cp"}));
  EXPECT_EQ(window->filesModel->row(window->selectedRow()).title, "T");

  // Exit writes the settings, and the next window then has to find the folder from what was
  // stored.
  window->ExitAction->trigger();
  window.reset();
  window = std::make_unique<TMainForm>();
  window->show();
  ASSERT_TRUE(waitForScan(*window));
  EXPECT_EQ(window->ShellTreeView1->selectedPath(), album) << "the folder is remembered as its bytes";
  // Read as a byte array and compared byte for byte; going through text could hide a changed name.
  EXPECT_EQ(storedSetting("archive").toByteArray().toStdString(), album);
  EXPECT_EQ(listedNames(*window).size(), 2);
}

TEST_F(MainWindow, AScanLeavesTheWorkingFolderAlone) {
  addFile("a.mp3");
  // The working folder belongs to the whole process, so a change made on the scan thread would
  // show here as well.
  const std::filesystem::path working = std::filesystem::current_path();
  auto window = openWindow(folder.path());
  EXPECT_EQ(listedNames(*window), QStringList({"a.mp3"}));
  EXPECT_EQ(std::filesystem::current_path(), working);
}

TEST_F(MainWindow, TheScanCountStaysWhileTipsPass) {
  addFile("a.mp3");
  auto window = openWindow(folder.path());
  ASSERT_EQ(statusText(*window), "Total files found: 1");
  // A QMainWindow by default shows such a tip as a temporary message, which hides the ordinary
  // labels of the status bar. The count has to stay visible instead.
  QStatusTipEvent tip("Refresh Folder");
  QCoreApplication::sendEvent(window.get(), &tip);
  // Moving the mouse over the button brings up tips the real way, beside the event sent by hand.
  QTest::mouseMove(window->ToolBar1->widgetForAction(window->RefreshAction));
  EXPECT_TRUE(window->StatusBar1[0]->isVisible());
  EXPECT_EQ(statusText(*window), "Total files found: 1");
}

// Each column fits its caption beside the sort arrow, in the font in use, large or small.
TEST_F(MainWindow, ColumnsFitTheirCaptionsAndTheSortArrow) {
  // The font belongs to the application that the tests share, so it is kept here and put back at
  // the end.
  const QFont standard = QApplication::font();
  for (const int pixels : {11, 15, 22}) {
    SCOPED_TRACE(pixels);
    QFont font = standard;
    font.setPixelSize(pixels);
    // Set before the window is made, because the column widths have to suit the font in use from
    // the start.
    QApplication::setFont(font);
    TMainForm window;
    window.show();
    const QHeaderView* header = window.files->horizontalHeader();
    for (int column = 0; column < FileColumnCount; ++column) {
      // Describes the section as the header would for painting, with a sort arrow, so that the
      // style takes the arrow's room off the label. Without the indicator the check would pass for
      // columns that cut their caption once sorted.
      QStyleOptionHeader section;
      section.initFrom(header);
      section.state |= QStyle::State_Horizontal;
      section.orientation = Qt::Horizontal;
      section.sortIndicator = QStyleOptionHeader::SortDown;
      section.rect = QRect(0, 0, header->sectionSize(column), header->height());
      const QString caption = window.filesModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
      const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &section, header);
      // An expectation, not an assertion: a failure must not leave the test before the font is put
      // back.
      EXPECT_GE(label.width(), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
    }
  }
  QApplication::setFont(standard);
}
