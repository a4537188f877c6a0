// Several files edited at once in the window: the shared panel, batch saves with progress and a stop,
// removal after a confirmation, failures in one box, the unsaved-edit question and undo.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "encodedfiles.h"
#include "guisupport.h"
#include "journalfolder.h"
#include "recorder.h"
#include "testfiles.h"
#include "workbench/batchrunner.h"
#include "workbench/filelist.h"
#include "workbench/mainwindow.h"
#include "workbench/settings.h"
#include "workbench/settingsform.h"

#include <QTabWidget>

namespace {

// One tagged file of each row; listed Z to A.
const std::vector<std::pair<std::string, std::string>> albumFiles = {
    {"a.mp3", "lame-id3v2.mp3"}, {"b.ogg", "oggenc.ogg"}, {"c.wma", "ffmpeg-wmav2.wma"}, {"d.ape", "tone-tagged.ape"}};

// Gives each test four real files in a folder of its own, and catches the boxes and questions that
// the window would show, so that no test waits for a person. Files are checked by reading them
// from disk, apart from what the window displays.
class BatchWindow : public ::testing::Test {
protected:
  // The application has to exist before a widget is made, and the settings are cleared so that an
  // earlier test's choices do not reach this one.
  void SetUp() override {
    ensureApplication();
    clearSettings();
    // The answer is read from the member at the time of the question, so a test sets it before the
    // action that asks. The question's text is kept for comparison.
    previousChoice_ = setSaveChoiceSink([this](const std::string& text) {
      questions.push_back(text);
      return choice;
    });
    // Titles differ from file to file and the album is the same in each. The tests of the shared
    // panel rest on this difference.
    for (const auto& [name, source] : albumFiles) {
      const std::string made = encodedFile(source);
      if (made.empty()) GTEST_SKIP() << source << ": its encoder is not installed";
      std::filesystem::copy_file(made, folder.file(name));
      TagChanges given;
      given.keys = {{KeyChange::Kind::set, "TITLE", {"Title of " + name}}, {KeyChange::Kind::set, "ALBUM", {"Album"}}};
      // These saves enter the history like those made in the window. After a test has undone its
      // own, earlier ones are still there to take back.
      ASSERT_TRUE(saveTagChanges(folder.file(name), given)) << name;
    }
  }
  // Runs after a skipped test too. The sink holds a pointer to this fixture, so it must be
  // replaced before the fixture is destroyed.
  void TearDown() override { setSaveChoiceSink(previousChoice_); }

  // Reads the file itself, not the window's panel. A failed read is reported with the file's name
  // and yields an empty tag, so the test goes on.
  audiotag read(const std::string& name) const {
    audiotag tag;
    EXPECT_TRUE(dispatch.readTag(folder.file(name), tag)) << name;
    return tag;
  }
  // A snapshot by file name. Two of them compared with == show at once whether a file anywhere in
  // the set has changed.
  std::map<std::string, audiotag> readAll() const {
    std::map<std::string, audiotag> tags;
    for (const auto& [name, source] : albumFiles) tags[name] = read(name);
    return tags;
  }
  // A click on the first, Ctrl+clicks on the others.
  static void selectFiles(TMainForm& window, const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i) {
      // A name that is not listed gives -1 and stops the helper here, before an invalid row is
      // clicked.
      const int row = static_cast<int>(listedNames(window).indexOf(names[i]));
      ASSERT_GE(row, 0) << names[i].toStdString();
      const QModelIndex cell = window.filesModel->index(row, 0);
      // An item view takes mouse events in its viewport, and visualRect gives its coordinates
      // there. The first click has no modifier, so it also drops an earlier selection.
      QTest::mouseClick(window.files->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                        window.files->visualRect(cell).center());
    }
  }
  static void selectAll(TMainForm& window) {
    window.files->setFocus();
    QTest::keyClick(window.files, Qt::Key_A, Qt::ControlModifier);
  }
  // Types into the box as the user would.
  static void type(QLineEdit* edit, const QString& text) {
    // The old text is selected so that the typing replaces it. Typing an empty string would send
    // no key at all, so one letter is typed and deleted again: the box ends up empty but counts as
    // edited.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text.isEmpty() ? QString("x") : text);
    if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
  }
  // A key of the window's commands, typed in the list; the window is active again first, as it is
  // once a progress dialog has gone.
  static void pressInList(TMainForm& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus is moved to the list because Ctrl+Z in a text box would belong to the box.
    window.files->setFocus();
    QTest::keyClick(window.files, key, modifiers);
  }
  // A bold caption is how the window marks a box with an unsaved edit. The caption is found as the
  // label whose buddy is the box; without one the test fails instead of passing as "not bold".
  static bool captionIsBold(const TMainForm& window, const QLineEdit* edit) {
    for (const QLabel* label : window.TabSheet1->findChildren<QLabel*>())
      if (label->buddy() == edit) return label->font().bold();
    ADD_FAILURE() << "no caption";
    return false;
  }
  // The caller owns the window, and leaving the scope destroys it. Keys sent to a window that is
  // not active could miss their target, hence the wait.
  std::unique_ptr<TMainForm> open() {
    auto window = openWindow(folder.path());
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
  }

  // The journal and the history of saves of this test alone, before the saves that make the files.
  JournalFolder journal;
  TempFolder folder;
  TagDispatch dispatch;
  Recorder recorder;
  std::vector<std::string> questions;
  // Cancel by default, so a question that a test did not expect discards and saves nothing.
  SaveChoice choice = SaveChoice::Cancel;

private:
  SaveChoiceSink previousChoice_;
};

// A value typed for several files goes to each of them, and boxes left alone write nothing, even
// the title box that is empty only because the files differ.
TEST_F(BatchWindow, ThePanelShowsSharedFieldsAndAnEditedBoxReachesEveryFileAlone) {
  const std::map<std::string, audiotag> before = readAll();
  auto window = open();
  selectAll(*window);
  EXPECT_EQ(statusText(*window), "Total files found: 4");
  EXPECT_EQ(window->StatusBar1[1]->text(), "4 selected");
  EXPECT_EQ(window->AlbumEdit->text(), "Album");
  // The titles differ, so the box stays empty and the placeholder says why. The album is shared
  // and needs none.
  EXPECT_EQ(window->TitleEdit->text(), "");
  EXPECT_EQ(window->TitleEdit->placeholderText(), "(different values)");
  EXPECT_EQ(window->AlbumEdit->placeholderText(), "");

  type(window->AlbumEdit, "Shared Album");
  type(window->CommentEdit, "");  // cleared on purpose: empties every file's comment
  EXPECT_TRUE(captionIsBold(*window, window->AlbumEdit));
  EXPECT_TRUE(captionIsBold(*window, window->CommentEdit));
  EXPECT_FALSE(captionIsBold(*window, window->TitleEdit));
  pressInList(*window, Qt::Key_S, Qt::ControlModifier);

  // The message after << is built only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(recorder.events.empty()) << recorder.events.front();
  for (const auto& [name, tag] : readAll()) {
    SCOPED_TRACE(name);
    // Starts from the tag before the save and changes just the two edited fields. Comparing the
    // whole tag then proves that the others, the differing titles among them, were kept.
    audiotag expected = before.at(name);
    expected.Album = "Shared Album";
    expected.Comment = "";
    EXPECT_EQ(tag, expected);
  }
  EXPECT_FALSE(captionIsBold(*window, window->AlbumEdit)) << "saved";
  EXPECT_EQ(window->AlbumEdit->text(), "Shared Album");
  EXPECT_EQ(window->files->selectionModel()->selectedRows().size(), 4);
}

// A refresh or a folder that cannot be opened takes the selection away: the panel, the counts and
// the actions on the selection go with it.
TEST_F(BatchWindow, WhenTheSelectionGoesThePanelCountsAndActionsGoToo) {
  auto window = open();
  // Used for both ways of losing the selection, the refresh and the folder that cannot be opened.
  const auto expectNothingShown = [&] {
    EXPECT_EQ(window->TitleEdit->text(), "");
    EXPECT_EQ(window->AlbumEdit->text(), "");
    EXPECT_EQ(window->StatusBar1[1]->text(), "");
    for (QAction* action : {window->SaveTagAction, window->RemoveTagAction, window->CopyTagAction,
                            window->RevertAction, window->PlayAction})
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  };
  selectAll(*window);
  ASSERT_EQ(window->AlbumEdit->text(), "Album");
  ASSERT_EQ(window->StatusBar1[1]->text(), "4 selected");
  window->RefreshAction->trigger();
  // Checked before the wait for the scan: the panel must be emptied as soon as the refresh starts,
  // not when the new list is complete.
  expectNothingShown();
  ASSERT_TRUE(waitForScan(*window));
  EXPECT_EQ(statusText(*window), "Total files found: 4");

  // Something has to be shown again first, or the second half would find the panel empty already
  // and prove nothing.
  selectAll(*window);
  ASSERT_EQ(window->AlbumEdit->text(), "Album");
  ::chmod(folder.path().c_str(), 0);
  // Root passes the permission bits, so the folder would still open and the case cannot be made.
  // On both ways out the permissions are put back, which the removal of the folder needs.
  if (::access(folder.path().c_str(), X_OK) == 0) {  // root reads every folder
    ::chmod(folder.path().c_str(), 0700);
    return;
  }
  recorder.answer = true;
  window->RefreshAction->trigger();
  ::chmod(folder.path().c_str(), 0700);
  expectNothingShown();
  // Empty, and not a count of zero: no folder was listed.
  EXPECT_EQ(statusText(*window), "");
}

TEST_F(BatchWindow, RowsOfChangedFilesShowTheirNewTitles) {
  auto window = open();
  selectFiles(*window, {"a.mp3", "b.ogg"});
  type(window->TitleEdit, "Same Title");
  window->SaveTagAction->trigger();
  // Rows are looked up by name, as the list does not run in the order of the names here. The
  // titles come from the model right after the save, with no refresh between.
  for (const char* name : {"a.mp3", "b.ogg"})
    EXPECT_EQ(window->filesModel->row(static_cast<int>(listedNames(*window).indexOf(name))).title, "Same Title");
  EXPECT_EQ(window->filesModel->row(static_cast<int>(listedNames(*window).indexOf("c.wma"))).title, "Title of c.wma");
}

TEST_F(BatchWindow, RemoveAsksNamingTheCountAndUndoGivesTheFieldsBack) {
  const std::map<std::string, audiotag> before = readAll();
  // d.ape is not selected, so its bytes and not just its fields have to stay the same.
  const Bytes untouched = readBytes(folder.file("d.ape"));
  auto window = open();
  selectFiles(*window, {"a.mp3", "b.ogg", "c.wma"});
  // The first round answers no. One question with the number of files is expected, not one for
  // each file.
  recorder.answer = false;
  window->RemoveTagAction->trigger();
  EXPECT_EQ(recorder.events, std::vector<std::string>{"question: Remove the tag from 3 files?"});
  EXPECT_EQ(readAll(), before) << "no is no";

  recorder.answer = true;
  window->RemoveTagAction->trigger();
  for (const std::string name : {"a.mp3", "b.ogg", "c.wma"}) EXPECT_EQ(read(name).Title, "") << name;
  EXPECT_EQ(readBytes(folder.file("d.ape")), untouched);
  EXPECT_EQ(window->TitleEdit->text(), "");

  ASSERT_TRUE(window->UndoSaveAction->isEnabled());
  // The shortcut is tried in a text box first. It must not reach the window's undo there, so the
  // tags are still gone when the list gets the same keys.
  QTest::keyClick(window->TitleEdit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(window->UndoSaveAction->isEnabled()) << "Ctrl+Z in a box is the box's own";
  pressInList(*window, Qt::Key_Z, Qt::ControlModifier);
  // One undo brings back the three files together, since one action removed their tags.
  EXPECT_EQ(readAll(), before);
  EXPECT_TRUE(window->UndoSaveAction->isEnabled()) << "the saves that made the files are kept";
  // Just the two questions about removal: the undo itself asks nothing and reports nothing.
  EXPECT_EQ(recorder.events.size(), 2u) << recorder.events.back();
}

TEST_F(BatchWindow, UndoAfterARestartTakesBackTheSelectedFilesLastSaves) {
  const std::map<std::string, audiotag> before = readAll();
  {
    // The inner scope ends this window before the next is opened. What the second one can undo
    // therefore has to come from the stored history and not from the first window's memory.
    auto window = open();
    selectFiles(*window, {"a.mp3", "b.ogg"});
    type(window->TitleEdit, "Saved Before Closing");
    window->SaveTagAction->trigger();
  }
  auto window = open();
  EXPECT_EQ(read("a.mp3").Title, "Saved Before Closing");
  // A new window starts without this selection, and the undo acts on the files that are selected.
  selectFiles(*window, {"a.mp3", "b.ogg"});
  ASSERT_TRUE(window->UndoSaveAction->isEnabled());
  window->UndoSaveAction->trigger();
  // Compares the four files, so the undo must not have reached c.wma and d.ape, whose last saves
  // are the ones from SetUp.
  EXPECT_EQ(readAll(), before);
  EXPECT_NE(window->TitleEdit->text(), "Saved Before Closing") << "the panel shows the files again";
}

// Two saves over the same selection are taken back one by one, the latest first.
TEST_F(BatchWindow, UndoStepsBackThroughSeveralSavesAndRestoresBytesOfRewrittenTags) {
  const std::map<std::string, audiotag> before = readAll();
  // Equal fields could still hide a tag written in another layout, so two of the files are
  // compared byte for byte at the end.
  const Bytes ogg = readBytes(folder.file("b.ogg"));
  const Bytes ape = readBytes(folder.file("d.ape"));
  auto window = open();
  selectAll(*window);
  type(window->GenreEdit, "Jazz");
  window->SaveTagAction->trigger();
  // The state between the two saves. Without it, an undo that took back both at once would go
  // unnoticed.
  const std::map<std::string, audiotag> afterFirst = readAll();
  type(window->YearEdit, "1999");
  window->SaveTagAction->trigger();
  EXPECT_EQ(read("c.wma").Year, "1999");

  window->UndoSaveAction->trigger();
  EXPECT_EQ(readAll(), afterFirst);
  window->UndoSaveAction->trigger();
  EXPECT_EQ(readAll(), before);
  EXPECT_EQ(readBytes(folder.file("b.ogg")), ogg);
  EXPECT_EQ(readBytes(folder.file("d.ape")), ape);
  EXPECT_NE(window->GenreEdit->text(), "Jazz") << "the panel shows the files again";
}

TEST_F(BatchWindow, AStopMidwayLeavesTheFilesNotReachedUntouched) {
  std::map<std::string, Bytes> original;
  for (const auto& [name, source] : albumFiles) original[name] = readBytes(folder.file(name));
  auto window = open();
  selectAll(*window);
  type(window->ArtistEdit, "Everyone");
  std::vector<int> shown;
  // Has to be queued before the save is triggered, because trigger() returns only when the batch
  // is over. The timer fires while the save handles events, when the progress dialog exists and
  // can be found.
  QTimer::singleShot(0, window.get(), [&] {
    auto* dialog = window->findChild<BatchProgressDialog*>();
    ASSERT_NE(dialog, nullptr);
    QObject::connect(dialog, &BatchProgressDialog::fileStarting, dialog, [&, dialog](int index) {
      shown.push_back(index);
      // The signal comes before the file is written. A stop at index 2 therefore leaves that file
      // alone, with indexes 0 and 1 done: 2 of 4 changed.
      if (index == 2) dialog->cancel();
    });
  });
  window->SaveTagAction->trigger();
  EXPECT_EQ(shown, std::vector<int>({0, 1, 2}));
  // The list runs Z to A: d.ape and c.wma were done, b.ogg and a.mp3 were not reached.
  EXPECT_EQ(read("d.ape").Artist, "Everyone");
  EXPECT_EQ(read("c.wma").Artist, "Everyone");
  // Bytes and not fields, for the file at which the stop came and the one after it.
  EXPECT_EQ(readBytes(folder.file("b.ogg")), original["b.ogg"]);
  EXPECT_EQ(readBytes(folder.file("a.mp3")), original["a.mp3"]);
  EXPECT_EQ(recorder.events,
            std::vector<std::string>{"information: Stopped: 2 of 4 files were changed, 2 were left as they were."});
  EXPECT_EQ(window->ArtistEdit->text(), "Everyone") << "the typed value stays for the files left";
}

TEST_F(BatchWindow, FailedFilesAreListedInOneBoxAndTheOthersSaved) {
  auto window = open();
  selectAll(*window);
  // Deleted after the list was read, so the rows are still there and selected but the save of
  // these two has to fail.
  std::filesystem::remove(folder.file("b.ogg"));
  std::filesystem::remove(folder.file("c.wma"));
  type(window->AlbumEdit, "New");
  window->SaveTagAction->trigger();
  // Fatal, as the next line takes the first event. Two failures must still make one box.
  ASSERT_EQ(recorder.events.size(), 1u);
  const std::string& box = recorder.events.front();
  // A match at position 0 means that the text begins with this, and the paths may follow in either
  // order.
  EXPECT_EQ(box.rfind("warning: 2 files were not changed:", 0), 0u) << box;
  EXPECT_NE(box.find(folder.file("b.ogg")), std::string::npos) << box;
  EXPECT_NE(box.find(folder.file("c.wma")), std::string::npos) << box;
  EXPECT_EQ(read("a.mp3").Album, "New");
  EXPECT_EQ(read("d.ape").Album, "New");
  // A failed save must not leave a new file in place of the missing one.
  EXPECT_FALSE(std::filesystem::exists(folder.file("b.ogg")));
}

TEST_F(BatchWindow, PasteTagWritesTheCopiedTagToEverySelectedFile) {
  auto window = open();
  selectFile(*window, "a.mp3");
  window->CopyTagAction->trigger();
  // Read from disk as the reference for what the paste should write.
  const audiotag copied = read("a.mp3");
  selectFiles(*window, {"c.wma", "d.ape"});
  // The paste writes at once: the files are read straight after it, with no save in between.
  window->PasteTagAction->trigger();
  for (const std::string name : {"c.wma", "d.ape"}) {
    audiotag tag = read(name);
    EXPECT_EQ(tag.Title, copied.Title) << name;
    EXPECT_EQ(tag.Album, copied.Album) << name;
  }
  EXPECT_EQ(read("b.ogg").Title, "Title of b.ogg");
}

// The question's answers, table-driven: what is saved, and where the selection ends.
TEST_F(BatchWindow, ChangingTheSelectionWithEditsAsksFirst) {
  struct Case {
    SaveChoice choice;
    bool saved;
    QString selectedAfter;
  };
  const Case cases[] = {{SaveChoice::Cancel, false, "a.mp3"},
                        {SaveChoice::Discard, false, "b.ogg"},
                        {SaveChoice::Save, true, "b.ogg"}};
  // Save comes last on purpose. The files are shared by the three rounds, and the first two expect
  // a.mp3 to have its first title still. Each round opens its own window, so no edit is carried
  // over.
  for (const Case& each : cases) {
    SCOPED_TRACE(static_cast<int>(each.choice));
    questions.clear();
    choice = each.choice;
    auto window = open();
    ASSERT_TRUE(selectFile(*window, "a.mp3"));
    type(window->TitleEdit, "Typed");
    // The click that raises the question. With Cancel the selection goes back to a.mp3, so where
    // it ended is looked up below in the window itself.
    ASSERT_TRUE(selectFile(*window, "b.ogg"));
    EXPECT_EQ(questions, std::vector<std::string>{"Save changes to the tag of " + folder.file("a.mp3") + "?"});
    EXPECT_EQ(read("a.mp3").Title, each.saved ? "Typed" : "Title of a.mp3");
    // Checked before the row number is used, since with nothing selected there is no row to ask
    // for.
    ASSERT_EQ(window->selectedRow() >= 0, true);
    EXPECT_EQ(window->filesModel->row(window->selectedRow()).name, each.selectedAfter);
    EXPECT_EQ(window->files->selectionModel()->selectedRows().size(), 1);
    if (each.choice == SaveChoice::Cancel) {
      EXPECT_EQ(window->TitleEdit->text(), "Typed") << "the edit stays";
      EXPECT_TRUE(captionIsBold(*window, window->TitleEdit));
    } else {
      EXPECT_EQ(window->TitleEdit->text(), "Title of b.ogg");
    }
    if (each.saved) {
      // The row of the file that was left shows the saved title as well, although the panel has
      // moved on to the other.
      EXPECT_EQ(window->filesModel->row(static_cast<int>(listedNames(*window).indexOf("a.mp3"))).title, "Typed");
    }
  }
}

TEST_F(BatchWindow, RefreshExitAndSeveralFilesAskTooAndTheSettingTurnsTheQuestionOff) {
  auto window = open();
  selectFiles(*window, {"a.mp3", "b.ogg"});
  type(window->YearEdit, "2001");
  choice = SaveChoice::Cancel;
  window->RefreshAction->trigger();
  // With several files the question gives their number and not a path.
  EXPECT_EQ(questions, std::vector<std::string>{"Save changes to the tag of 2 files?"});
  EXPECT_EQ(listedNames(*window).size(), 4) << "no refresh";
  // close() returns false when the window refuses to close. The second question shows that closing
  // asks as well.
  EXPECT_FALSE(window->close()) << "cancel keeps the window open";
  EXPECT_EQ(questions.size(), 2u);

  // The edit from above is still pending, so the refresh that follows would ask if the setting did
  // not take effect at once.
  window->settingsForm->AskBeforeDiscardingBox->click();
  EXPECT_FALSE(AppConfig.askBeforeDiscardingEdits);
  refreshAndWait(*window);
  EXPECT_EQ(questions.size(), 2u) << "no question with the setting off";
  // d.ape was not selected, so its year stands for the unedited one. Had the edit been saved,
  // a.mp3 would hold 2001 and differ.
  EXPECT_EQ(read("a.mp3").Year, read("d.ape").Year) << "the edit went unsaved";
  window->close();
  // Looked up after the window has closed, to see that the choice outlives it.
  EXPECT_EQ(storedSetting("askBeforeDiscardingEdits").toInt(), 0);
}

// Three ways to end an edit, used in turn on one file: Esc gives back the text of one box, Revert
// reloads the panel and Enter saves.
TEST_F(BatchWindow, EscRevertsTheBoxEnterSavesAndRevertReloads) {
  auto window = open();
  ASSERT_TRUE(selectFile(*window, "b.ogg"));
  type(window->TitleEdit, "Typed");
  QTest::keyClick(window->TitleEdit, Qt::Key_Escape);
  EXPECT_EQ(window->TitleEdit->text(), "Title of b.ogg");
  EXPECT_FALSE(captionIsBold(*window, window->TitleEdit));

  type(window->ArtistEdit, "Typed");
  window->RevertAction->trigger();
  // Compared with the file on disk, where "Typed" must not have arrived.
  EXPECT_EQ(window->ArtistEdit->text(), QString::fromStdString(read("b.ogg").Artist));
  EXPECT_FALSE(captionIsBold(*window, window->ArtistEdit));

  type(window->AlbumEdit, "Entered");
  QTest::keyClick(window->AlbumEdit, Qt::Key_Return);
  EXPECT_EQ(read("b.ogg").Album, "Entered");
  // Neither reverting nor saving is a loss of edits that has to be confirmed.
  EXPECT_TRUE(questions.empty());
}

TEST_F(BatchWindow, ShortcutsAreShownInTheMenus) {
  auto window = open();
  const std::pair<QAction*, QString> shortcuts[] = {{window->SaveTagAction, "Ctrl+S"},
                                                    {window->RefreshAction, "F5"},
                                                    {window->CopyTagAction, "Ctrl+Shift+C"},
                                                    {window->PasteTagAction, "Ctrl+Shift+V"},
                                                    {window->UndoSaveAction, "Ctrl+Z"}};
  for (const auto& [action, keys] : shortcuts) {
    EXPECT_EQ(action->shortcut().toString(), keys) << action->text().toStdString();
    // A QAction's shortcut works only once the action is added to a widget, so the right key text
    // alone would not be enough.
    EXPECT_FALSE(action->associatedObjects().isEmpty());
  }
  EXPECT_TRUE(window->ActionMenu->actions().contains(window->UndoSaveAction));
  selectAll(*window);
  // Pictures of the panel for a look by eye, when a folder is named for them.
  const char* shots = std::getenv("VELMORA_SHOTS");
  // The checks are done by now. Without the variable the test ends here and writes no pictures.
  if (shots == nullptr) return;
  window->resize(900, 600);
  type(window->AlbumEdit, "Edited");
  // Lets the pending layout and paint events run, so the picture shows the finished state.
  QTest::qWait(50);
  window->grab().save(QString(shots) + "/several-files.png");
  window->settingsForm->PageControl1->setCurrentIndex(1);
  window->settingsForm->show();
  QTest::qWait(50);
  window->settingsForm->grab().save(QString(shots) + "/options-editing.png");
}

}  // namespace
