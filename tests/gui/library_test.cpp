// Browsing a music library in the window: sub-folders, the filter, the optional columns, paths
// given and dropped.
#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <filesystem>

#include "../formats/oggfixtures.h"
#include "guisupport.h"
#include "permissionchecks.h"
#include "recorder.h"
#include "testfiles.h"
#include "workbench/filelist.h"
#include "workbench/mainwindow.h"
#include "workbench/settings.h"
#include "workbench/settingsform.h"

namespace {

// A tagged Ogg Vorbis file of 3 seconds.
Bytes taggedOgg(const std::vector<std::string>& comments) {
  oggfixture::StreamLayout layout;
  layout.comment = oggfixture::commentHeader("fixture vendor", comments);
  return oggfixture::vorbisFile(layout);
}

QStringList sorted(QStringList names) {
  names.sort();
  return names;
}

// The tree holds four audio files on three levels, a text file and a link back to its own top. The
// two Ogg files carry tags that sorting and filtering can tell apart; the two .mp3 files have
// none.
class Library : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    clearSettings();
    namespace fs = std::filesystem;
    // create_directory() makes one level only, so "Album 1" has to come before "Album 1/CD 2".
    for (const char* sub : {"Album 1", "Album 1/CD 2", "Album 2"}) fs::create_directory(tree.file(sub));
    writeBytes(tree.file("top.mp3"), toBytes("not really audio"));
    writeBytes(tree.file("Album 1/01.ogg"), taggedOgg({"TITLE=Été indien", "ARTIST=Joe", "ALBUM=Ça plane",
                                                       "TRACKNUMBER=10", "DATE=1975", "GENRE=Chanson"}));
    // Track 9 against the 10 of the other file: as numbers 10 is the higher, as text "9" would be,
    // which the test of the Track column relies on.
    writeBytes(tree.file("Album 1/CD 2/02.ogg"), taggedOgg({"TITLE=Hyperballad", "ARTIST=BJÖRK", "ALBUM=Post Ærø Łódź",
                                                           "TRACKNUMBER=9", "DATE=1995", "GENRE=Pop"}));
    writeBytes(tree.file("Album 2/Mixed.Case.mp3"), toBytes("not really audio"));
    writeBytes(tree.file("Album 2/notes.txt"), toBytes("text"));
    // The target is resolved from the folder that holds the link, so it leads from "Album 2" to
    // the top of the tree. A scan that followed it without a check would go round in circles.
    fs::create_directory_symlink("..", tree.file("Album 2/loop"));
  }

  // The action is a toggle, so this turns sub-folders on only when they were off. The spy is set
  // up before the trigger, because the trigger itself starts the scan.
  static void includeSubfolders(TMainForm& window) {
    QSignalSpy ended(&window, &TMainForm::scanFinished);
    window.SubfoldersAction->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 1; }, 20000));
  }
  // As typing would, a character at a time (keyClicks knows no accented letters).
  static void typeFilter(TMainForm& window, const QString& text) {
    // Every insert() changes the text once, so the filter also runs for the beginnings: "ete"
    // passes through "e" and "et" first.
    window.FilterEdit->clear();
    for (const QChar c : text) window.FilterEdit->insert(c);
  }
  // Looks a column up by its caption, so the tests need no numbers for the optional columns. The
  // result is -1 when no column has that caption.
  static int columnOf(const TMainForm& window, const QString& caption) {
    for (int column = 0; column < window.filesModel->columnCount(); ++column)
      if (window.filesModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == caption) return column;
    return -1;
  }
  // Ticks or unticks a column in the header's context menu, as the mouse would.
  static void chooseColumn(TMainForm& window, const QString& caption) {
    QHeaderView* header = window.files->horizontalHeader();
    // Raises the signal directly instead of sending a right click. Its handler must return with
    // the menu still open, since the loop below looks for it afterwards.
    emit header->customContextMenuRequested(QPoint(5, 5));
    QMenu* menu = nullptr;
    // Menus from earlier calls may still be children of the list, so the visible one is picked.
    for (QMenu* each : window.files->findChildren<QMenu*>())
      if (each->isVisible()) menu = each;
    ASSERT_NE(menu, nullptr);
    // Triggering a checkable item flips it, so the same call shows a hidden column and hides a
    // shown one. A caption that is not in the menu changes nothing.
    for (QAction* item : menu->actions())
      if (item->text() == caption) item->trigger();
    menu->close();
  }

  TempFolder tree;
  Recorder recorder;
};

// In the list's first order, by "File" from Z to A.
const QStringList allInTree = {"top.mp3", "Album 2/Mixed.Case.mp3", "Album 1/CD 2/02.ogg", "Album 1/01.ogg"};

}  // namespace

TEST_F(Library, SubFoldersListTheWholeTreeByRelativePathAndAreRemembered) {
  {
    // The inner block destroys the first window, so what the second one shows further down has
    // passed through the settings store.
    auto window = openWindow(tree.path());
    EXPECT_EQ(listedNames(*window), QStringList({"top.mp3"})) << "off by default: the folder alone";
    EXPECT_FALSE(window->SubfoldersAction->isChecked());
    includeSubfolders(*window);
    EXPECT_EQ(listedNames(*window), allInTree) << "once each, the link back up the tree not followed";
    EXPECT_EQ(statusText(*window), "Total files found: 4");
    EXPECT_TRUE(window->settingsForm->SubfoldersBox->isChecked()) << "the Options box follows the tool bar";
    // Selecting the row makes the panel read the file, which succeeds only when the relative path
    // is joined to the listed folder.
    ASSERT_TRUE(selectFile(*window, "Album 1/CD 2/02.ogg"));
    EXPECT_EQ(panelTexts(*window)[0], "Hyperballad") << "the row's file is read from its sub-folder";
  }
  EXPECT_EQ(storedSetting("subfolders").toInt(), 1);
  auto window = openWindow(tree.path());
  EXPECT_TRUE(window->SubfoldersAction->isChecked());
  EXPECT_EQ(listedNames(*window), allInTree);

  // The box of the Options dialog turns it off again, and the list follows at once.
  QSignalSpy ended(window.get(), &TMainForm::scanFinished);
  window->settingsForm->SubfoldersBox->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 1; }, 20000));
  EXPECT_FALSE(window->SubfoldersAction->isChecked());
  EXPECT_EQ(listedNames(*window), QStringList({"top.mp3"}));
  EXPECT_EQ(recorder.events, std::vector<std::string>{});
}

TEST_F(Library, FoldersNotNamedInUtf8AreListedAndRead) {
  // Neither the folder's name nor the file's is valid UTF-8, so both parts of the relative path
  // have to keep their bytes.
  const std::string folder = tree.file("caf\xE9");
  std::filesystem::create_directory(folder);
  writeBytes(folder + "/\xFF.ogg", taggedOgg({"TITLE=Bytes"}));
  auto window = openWindow(tree.path());
  includeSubfolders(*window);
  int row = -1;
  // The row is searched by fileName, which holds the raw bytes; name holds the text shown in the
  // list and is what selectFile() compares with.
  for (int each = 0; each < window->filesModel->rowCount(); ++each)
    if (window->filesModel->row(each).fileName == "caf\xE9/\xFF.ogg") row = each;
  ASSERT_GE(row, 0);
  EXPECT_EQ(window->filesModel->row(row).title, "Bytes");
  ASSERT_TRUE(selectFile(*window, window->filesModel->row(row).name));
  EXPECT_EQ(panelTexts(*window)[0], "Bytes");
}

TEST_F(Library, UnreadableSubFoldersAreSkippedAndCountedInTheStatus) {
  // One locked folder lies at the top and one a level down, so a count of 2 shows that both levels
  // are covered. Their hidden.mp3 files must not turn up in the list.
  for (const char* locked : {"locked 1", "Album 1/locked 2"}) {
    std::filesystem::create_directory(tree.file(locked));
    writeBytes(tree.file(locked) + "/hidden.mp3", toBytes("not really audio"));
    ::chmod(tree.file(locked).c_str(), 0);
  }
  // Filled inside the block and checked after it, when the folders have their modes back. A failed
  // expectation then cannot leave them locked.
  QString status;
  QStringList names;
  {
    // The scan thread is started under the checks, so it is held to them too.
    const PermissionChecks checks;
    // Tries whether mode 000 really keeps this process out. If the folder opens all the same, the
    // scan would read it too and nothing would be skipped, so the test steps aside.
    if (DIR* probe = ::opendir(tree.file("locked 1").c_str())) {
      ::closedir(probe);
      // GTEST_SKIP() returns from the test at once, so the modes are put back first; a folder of
      // mode 000 could not be emptied when the tree is removed.
      for (const char* locked : {"locked 1", "Album 1/locked 2"}) ::chmod(tree.file(locked).c_str(), 0700);
      GTEST_SKIP() << "a folder of mode 000 can still be read here (root with its capabilities kept)";
    }
    auto window = openWindow(tree.path());
    includeSubfolders(*window);
    status = statusText(*window);
    names = listedNames(*window);
    QTest::qWait(20);  // the layout follows the longer text
    // A label narrower than its size hint would cut the text, and this status is longer than the
    // usual one.
    EXPECT_GE(window->StatusBar1[0]->width(), window->StatusBar1[0]->sizeHint().width()) << "the whole text shows";
  }
  for (const char* locked : {"locked 1", "Album 1/locked 2"}) ::chmod(tree.file(locked).c_str(), 0700);
  EXPECT_EQ(status, "Total files found: 4 (2 folders could not be read)");
  EXPECT_EQ(names, allInTree);
  EXPECT_EQ(recorder.events, std::vector<std::string>{}) << "a skipped sub-folder is no error";
}

TEST_F(Library, ARefreshDuringTheScanStartsItAfresh) {
  auto window = openWindow(tree.path());
  // The window's first scan has already ended, so the spy sees the three started below: one by the
  // toggle and one by each refresh, the first two of them cut short.
  QSignalSpy ended(window.get(), &TMainForm::scanFinished);
  window->SubfoldersAction->trigger();
  window->RefreshAction->trigger();
  window->RefreshAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 3; }, 20000));
  // Leaves time for a fourth end to arrive, which the wait for at least three would not notice.
  QTest::qWait(50);
  EXPECT_EQ(ended.count(), 3) << "each stopped scan ended once";
  EXPECT_EQ(listedNames(*window), allInTree) << "no row twice";
}

TEST_F(Library, TheWindowAndTheCommandLineListTheSameFiles) {
  // The program is looked for in the folder named by the environment, or in the working folder
  // when the variable is not set.
  const char* built = std::getenv("VELMORA_BINARY_DIR");
  const std::string program = std::string(built != nullptr ? built : ".") + "/velmora-tag";
  if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "velmora-tag is not built beside the tests";
  std::string output;
  ASSERT_EQ(runProgram({program, "list", "-r", tree.path()}, &output), 0);
  QStringList fromCommandLine;
  // Each line holds fields parted by tabs, of which the first is the file's path.
  for (const QString& line : QString::fromStdString(output).split('\n', Qt::SkipEmptyParts))
    fromCommandLine << line.section('\t', 0, 0);
  auto window = openWindow(tree.path());
  includeSubfolders(*window);
  // Both sides are sorted, because the window lists from Z to A and this test asks for the same
  // files, not for the same order.
  EXPECT_EQ(sorted(listedNames(*window)), sorted(fromCommandLine));
}

TEST_F(Library, TheFilterKeepsMatchingRowsIgnoringCaseAndAccents) {
  auto window = openWindow(tree.path());
  includeSubfolders(*window);
  // Set up after both scans have ended, so a count above 0 would mean that typing a filter had
  // started another one.
  QSignalSpy scans(window.get(), &TMainForm::scanFinished);
  struct Case {
    const char* typed;
    QStringList shown;
  };
  // The cases run in this order on one window, so the list has to grow again as well as shrink:
  // "post aero lodz" finds its row right after a filter that matched none. The empty text must
  // stay last, because the status checked after the loop is the unfiltered one.
  const Case cases[] = {
      {"ete", {"Album 1/01.ogg"}},                       // title "Été indien"
      {"ÉTÉ IND", {"Album 1/01.ogg"}},                   // accents typed, other case
      {"bjork", {"Album 1/CD 2/02.ogg"}},                // artist "BJÖRK"
      {"bjork aero lodz", {}},                           // one piece of text, not words
      {"post aero lodz", {"Album 1/CD 2/02.ogg"}},       // album: letters that do not decompose
      {"ça pl", {"Album 1/01.ogg"}},                     // album "Ça plane"
      {"CA", {"Album 2/Mixed.Case.mp3", "Album 1/01.ogg"}},  // "Case" and "Ça"
      {"mixed.CASE", {"Album 2/Mixed.Case.mp3"}},        // file name
      {"album 1", {"Album 1/CD 2/02.ogg", "Album 1/01.ogg"}},  // the path from the listed folder
      {"chanson", {}},                                   // the genre is not searched
      {"", allInTree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    typeFilter(*window, QString::fromUtf8(c.typed));
    EXPECT_EQ(listedNames(*window), c.shown);
    // With a filter the status gives the matches out of the four files, "1 of 4 shown" for "ete".
    // Without one it goes back to the total.
    if (*c.typed != '\0') {
      EXPECT_EQ(statusText(*window), QString::number(c.shown.size()) + " of 4 shown");
    }
  }
  EXPECT_EQ(scans.count(), 0) << "filtering reads nothing again";
  EXPECT_EQ(statusText(*window), "Total files found: 4");
}

TEST_F(Library, SortingAndTheSelectionWorkOnTheFilteredRows) {
  auto window = openWindow(tree.path());
  includeSubfolders(*window);
  ASSERT_TRUE(selectFile(*window, "Album 1/CD 2/02.ogg"));
  // Both files under "Album 1" match by their path, the selected one among them.
  typeFilter(*window, "album 1");
  EXPECT_EQ(listedNames(*window), QStringList({"Album 1/CD 2/02.ogg", "Album 1/01.ogg"}));
  ASSERT_GE(window->selectedRow(), 0) << "the selected row is still shown, so it stays selected";
  EXPECT_EQ(window->filesModel->row(window->selectedRow()).name, "Album 1/CD 2/02.ogg");

  // The list already stands sorted by this column from Z to A, so one click turns it round. The
  // selection has to move with its file, from row 0 to row 1.
  window->files->horizontalHeader()->sectionClicked(FileNameColumn);  // A to Z
  EXPECT_EQ(listedNames(*window), QStringList({"Album 1/01.ogg", "Album 1/CD 2/02.ogg"}));
  EXPECT_EQ(window->filesModel->row(window->selectedRow()).name, "Album 1/CD 2/02.ogg");

  // This hides the selected row, and the selection is dropped with it.
  typeFilter(*window, "top");
  EXPECT_EQ(window->selectedRow(), -1);
  typeFilter(*window, "");
  // The two rows hidden since the first filter were not in the list when the order was turned, yet
  // they have to come back in the new order.
  EXPECT_EQ(listedNames(*window), QStringList({"Album 1/01.ogg", "Album 1/CD 2/02.ogg", "Album 2/Mixed.Case.mp3",
                                                "top.mp3"}))
      << "the rows hidden meanwhile come back in the sort order";
}

TEST_F(Library, CtrlFGoesToTheFilterBox) {
  auto window = openWindow(tree.path());
  // Shortcuts work in the active window only, so the key press has to wait for the activation.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->files->setFocus();
  QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(window->FilterEdit->hasFocus());
  // The keys go to whatever widget has the focus, not to the filter box by name, so the empty list
  // below also shows that Ctrl+F moved the focus.
  QTest::keyClicks(QApplication::focusWidget(), "mixed");
  EXPECT_EQ(listedNames(*window), QStringList({})) << "the tree's top folder alone holds no such file";
}

TEST_F(Library, OptionalColumnsShowTheTagAndAreRememberedWithWidthsAndSort) {
  // The number is taken from a window that is gone again at once, because the test uses it with
  // two windows in turn.
  const int album = [] {
    TMainForm probe;
    return columnOf(probe, "Album");
  }();
  // The optional columns come after the fixed ones. A caption that was not found gives -1 and
  // stops the test here as well.
  ASSERT_GE(album, FileColumnCount);
  {
    auto window = openWindow(tree.path());
    includeSubfolders(*window);
    for (const char* caption : {"Album", "Track", "Year", "Genre"})
      EXPECT_TRUE(window->files->isColumnHidden(columnOf(*window, caption))) << caption << " is hidden at first";
    chooseColumn(*window, "Album");
    chooseColumn(*window, "Track");
    EXPECT_FALSE(window->files->isColumnHidden(album));
    // A width picked for this test, looked for again in the second window.
    window->files->setColumnWidth(TitleColumn, 222);
    window->files->horizontalHeader()->sectionClicked(columnOf(*window, "Track"));
    // By track number, from the highest (the direction stays that of the list): 10 before 9.
    EXPECT_EQ(listedNames(*window).mid(0, 2), QStringList({"Album 1/01.ogg", "Album 1/CD 2/02.ogg"}));
    // Selected after the sort, so that selectedRow() gives the row where the file stands now.
    ASSERT_TRUE(selectFile(*window, "Album 1/01.ogg"));
    const int row = window->selectedRow();
    EXPECT_EQ(window->filesModel->data(window->filesModel->index(row, album), Qt::DisplayRole).toString(), "Ça plane");
    EXPECT_EQ(window->filesModel->data(window->filesModel->index(row, columnOf(*window, "Year")), Qt::DisplayRole)
                  .toString(),
              "1975");
    EXPECT_EQ(window->filesModel->data(window->filesModel->index(row, columnOf(*window, "Genre")), Qt::DisplayRole)
                  .toString(),
              "Chanson");
  }
  // The first window has been destroyed, so the columns, the width and the sort below come from
  // the settings it left.
  auto window = openWindow(tree.path());
  EXPECT_FALSE(window->files->isColumnHidden(album));
  EXPECT_FALSE(window->files->isColumnHidden(columnOf(*window, "Track")));
  EXPECT_TRUE(window->files->isColumnHidden(columnOf(*window, "Year")));
  EXPECT_EQ(window->files->columnWidth(TitleColumn), 222);
  EXPECT_EQ(window->SortColumn, columnOf(*window, "Track"));
  EXPECT_EQ(window->files->horizontalHeader()->sortIndicatorSection(), columnOf(*window, "Track"));
  EXPECT_EQ(listedNames(*window).mid(0, 2), QStringList({"Album 1/01.ogg", "Album 1/CD 2/02.ogg"}));

  // "Album" was brought back as a shown column, so choosing it once more hides it.
  chooseColumn(*window, "Album");
  EXPECT_TRUE(window->files->isColumnHidden(album)) << "the menu hides a shown column again";
}

TEST_F(Library, ASaveRefreshesTheWholeRow) {
  const std::string path = tree.file("Album 1/01.ogg");
  // The time lies far in the past, so the save moves it clearly forward. With a file made a moment
  // ago both times could fall into the same second.
  const utimbuf old{978307200, 978307200};  // 2001-01-01
  ::utime(path.c_str(), &old);
  auto window = openWindow(tree.path());
  includeSubfolders(*window);
  ASSERT_TRUE(selectFile(*window, "Album 1/01.ogg"));
  // Kept as a copy, since the save below replaces the contents of the row.
  const FileRow before = window->filesModel->row(window->selectedRow());
  window->AlbumEdit->setText("Another album");
  window->SaveTagAction->trigger();
  const FileRow after = window->filesModel->row(window->selectedRow());
  EXPECT_EQ(after.name, "Album 1/01.ogg");
  EXPECT_GT(after.modified, before.modified) << "the date is the file's new one";
  EXPECT_NE(after.date, before.date);
  // The fixture lasts 3 seconds, and the row has to show that again after the file was rewritten.
  EXPECT_EQ(after.duration, "0:03");
  EXPECT_EQ(after.album, "Another album");
  EXPECT_EQ(recorder.events, std::vector<std::string>{});
}

TEST_F(Library, APathGivenOrDroppedSelectsItsFileAfterTheScan) {
  // Stored before the window is made, so its first scan already goes into sub-folders.
  storeSetting("subfolders", 1);
  auto window = std::make_unique<TMainForm>();
  // Called before show(), so the first scan is that of the file's folder and the selection has to
  // wait until the scan has listed the file.
  window->openPath(tree.file("Album 1/01.ogg"));
  QSignalSpy ended(window.get(), &TMainForm::scanFinished);
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 1; }, 20000));
  // Names count from the opened folder, so the "Album 1/" part is gone. From Z to A, "C" comes
  // before "0".
  EXPECT_EQ(listedNames(*window), QStringList({"CD 2/02.ogg", "01.ogg"})) << "the file's folder, with its sub-folders";
  ASSERT_GE(window->selectedRow(), 0);
  EXPECT_EQ(window->filesModel->row(window->selectedRow()).name, "01.ogg");
  EXPECT_EQ(panelTexts(*window)[0], "Été indien");

  // One dropped path, the rows expected after it and the name of the row that is then selected.
  struct Drop {
    std::string path;
    QStringList listed;
    QString selected;  // none for a folder
  };
  const Drop drops[] = {
      // Its folder's link up to the tree is followed once; the folder itself is not read again through it.
      {tree.file("Album 2/Mixed.Case.mp3"),
       {"Mixed.Case.mp3", "loop/top.mp3", "loop/Album 1/CD 2/02.ogg", "loop/Album 1/01.ogg"},
       "Mixed.Case.mp3"},
      {tree.file("Album 1/CD 2"), {"02.ogg"}, ""},
  };
  // Both drops go to the same window, so the second also shows that the rows and the selection of
  // the first are gone.
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.path);
    QMimeData dropped;
    // decodeName() turns the path's bytes into the text that a file URL is built from.
    dropped.setUrls({QUrl::fromLocalFile(QFile::decodeName(drop.path.c_str()))});
    // A drop counts only after the window has accepted the drag, so the enter event is sent first
    // and its answer checked.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // Has to exist before the drop is sent, because the drop starts the scan.
    QSignalSpy scanned(window.get(), &TMainForm::scanFinished);
    QApplication::sendEvent(window.get(), &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned.count() >= 1; }, 20000));
    EXPECT_EQ(listedNames(*window), drop.listed);
    const int row = window->selectedRow();
    // selectedRow() is -1 after a folder was dropped. The null QString used then compares equal to
    // the empty text in the table.
    EXPECT_EQ(row >= 0 ? window->filesModel->row(row).name : QString(), drop.selected);
  }
}
