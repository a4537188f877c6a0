// What the window shows for the results of the rows' save and remove, for every row type.
#include "workbench/mainwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "../formats/flacfixtures.h"
#include "../formats/mp4fixtures.h"
#include "../formats/oggfixtures.h"
#include "../formats/opusfixtures.h"
#include "asffixture.h"
#include "guisupport.h"
#include "recorder.h"
#include "testfiles.h"
#include "workbench/filelist.h"

namespace {

// Messages land in recorder.events as text beginning "error: " or "warning: ", so a test can
// compare the whole list and also catch a message too many.
class RowResults : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    clearSettings();
  }

  // Changes only the panel's edits; the file is not touched until SaveTagAction is triggered.
  static void typeTitleAndArtist(TMainForm& window, const QString& title, const QString& artist) {
    window.TitleEdit->setText(title);
    window.ArtistEdit->setText(artist);
  }
  // Reads the list's model, not the panel, so the two can be checked apart. A row must be
  // selected, because selectedRow() is used as the index unchecked.
  static QString rowTitle(const TMainForm& window) { return window.filesModel->row(window.selectedRow()).title; }
  static QString rowArtist(const TMainForm& window) { return window.filesModel->row(window.selectedRow()).artist; }

  TempFolder folder;
  Recorder recorder;
};

Bytes oggFile() {
  oggfixture::StreamLayout layout;
  layout.comment = oggfixture::commentHeader("Vendor 1.0", {"TITLE=Old", "ARTIST=Band"});
  return oggfixture::vorbisFile(layout);
}

Bytes flacFile() {
  // Block type 0 is the stream information, which FLAC requires first; type 4 holds the comments.
  return flacfixture::file({{0, flacfixture::streamInfo()}, {4, flacfixture::comments("v", {"TITLE=Old", "ARTIST=Band"})}});
}

Bytes opusFile() {
  opusfixture::StreamLayout layout;
  layout.tags = opusfixture::tags("v", {"TITLE=Old", "ARTIST=Band"});
  return opusfixture::file(layout);
}

}  // namespace

// Every row saves the panel, shows it read back, and removes its tag, without a message.
TEST_F(RowResults, EachRowSavesAndRemovesThroughTheWindow) {
  struct Case {
    const char* name;
    Bytes content;
    const char* copyrightReadBack;  // the Ogg row shows its vendor string there
  };
  // song.flac stands here twice, so the eight cases make seven files. The second round saves into
  // the file whose tag the first round has just removed. The mp3 and ape entries are plain filler,
  // so their save has to create a tag where there was none.
  const Case cases[] = {{"song.mp3", toBytes(std::string(3000, 'm')), "(c) us"},
                        {"song.ogg", oggFile(), "Vendor 1.0"},
                        {"song.ape", toBytes(std::string(3000, 'a')), "(c) us"},
                        {"song.wma", asf::typicalFile(), "(c) us"},
                        {"song.flac", flacFile(), "(c) us"},
                        {"song.m4a", mp4fixture::file({}), "(c) us"},
                        {"song.flac", flacFile(), "(c) us"},
                        {"song.opus", opusFile(), "(c) us"}};
  for (const Case& c : cases) writeBytes(folder.file(c.name), c.content);
  auto window = openWindow(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(selectFile(*window, c.name)) << "the row lists the file";
    typeTitleAndArtist(*window, "New Title", "New Artist");
    window->CopyrightEdit->setText("(c) us");
    window->SaveTagAction->trigger();
    EXPECT_EQ(window->TitleEdit->text(), "New Title");
    // For Ogg the typed "(c) us" is replaced by "Vendor 1.0", which shows that the panel was
    // filled from the file again and did not just keep what was typed.
    EXPECT_EQ(window->CopyrightEdit->text(), c.copyrightReadBack);
    EXPECT_EQ(rowTitle(*window), "New Title");
    EXPECT_EQ(rowArtist(*window), "New Artist");

    window->RemoveTagAction->trigger();
    EXPECT_EQ(panelTexts(*window), QStringList(8, QString()));
    // The panel is already empty after the removal, so the tag is read once more to prove that the
    // file itself has lost it.
    window->ShowTag();
    EXPECT_EQ(window->TitleEdit->text(), "") << "the tag is gone from the file";
    // The streamed part is evaluated only when the check fails, which means the list has an entry,
    // so front() is not called on an empty list.
    EXPECT_TRUE(recorder.events.empty()) << recorder.events.front();
  }
}

// The file has the wma extension but holds only the letter J. The save must fail with one message,
// replace the typed text by the empty read-back and leave all 4000 bytes as they were.
TEST_F(RowResults, AWmaWriteThatFailsShowsOnlyTheFormatsMessageAndReadsBack) {
  const std::string path = folder.file("junk.wma");
  writeBytes(path, toBytes(std::string(4000, 'J')));
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "junk.wma"));
  typeTitleAndArtist(*window, "Typed", "Someone");
  window->SaveTagAction->trigger();
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error: Could not save Tags!"});
  EXPECT_EQ(panelTexts(*window), QStringList(8, QString())) << "the panel is read back";
  EXPECT_EQ(rowTitle(*window), "");
  EXPECT_EQ(readBytes(path), toBytes(std::string(4000, 'J')));

  // Emptied so that the next comparison sees the removal's message alone.
  recorder.events.clear();
  window->RemoveTagAction->trigger();
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error: Could not save Tags!"})
      << "a failed removal shows what the format says, nothing of the command";
}

// Unlike the failed write on junk, this error ends the save before any read-back: the typed text
// stays in the panel, and the row keeps the Title and Artist it had from the scan.
TEST_F(RowResults, AWmaFileGoneBeforeSaveShowsTheMissingFileErrorAndLeavesPanelAndRow) {
  const std::string path = folder.file("song.wma");
  writeBytes(path, asf::typicalFile());
  auto window = openWindow(folder.path());
  ASSERT_TRUE(selectFile(*window, "song.wma"));
  EXPECT_EQ(window->TitleEdit->text(), "Title");
  typeTitleAndArtist(*window, "Typed", "Someone");
  std::filesystem::remove(path);
  window->SaveTagAction->trigger();
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error: The file\r\n" + path + "\r\ndoes'nt exists!"});
  EXPECT_EQ(window->TitleEdit->text(), "Typed");
  EXPECT_EQ(window->ArtistEdit->text(), "Someone");
  EXPECT_EQ(rowTitle(*window), "Title");
  EXPECT_EQ(rowArtist(*window), "Artist");
}

TEST_F(RowResults, OtherRowsWhoseFileIsGoneShowTheCommandsMessage) {
  for (const char* name : {"gone.mp3", "gone.ape", "gone.m4a"}) writeBytes(folder.file(name), toBytes(std::string(3000, 'x')));
  writeBytes(folder.file("gone.flac"), flacFile());
  writeBytes(folder.file("gone.opus"), opusFile());
  writeBytes(folder.file("gone.ogg"), oggFile());
  auto window = openWindow(folder.path());
  for (const char* name : {"gone.mp3", "gone.ape", "gone.m4a", "gone.flac", "gone.opus"}) {
    SCOPED_TRACE(name);
    // The whole list is compared below, so the previous round's warning must go first.
    recorder.events.clear();
    ASSERT_TRUE(selectFile(*window, name));
    typeTitleAndArtist(*window, "Typed", "Someone");
    // Deleted only after the selection, so the window still holds the row and the save is what
    // meets the missing file.
    std::filesystem::remove(folder.file(name));
    window->SaveTagAction->trigger();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"warning: Can not save tag to the file: " + folder.file(name)});
    EXPECT_EQ(panelTexts(*window), QStringList(8, QString()));
    // For flac and opus the row held "Old" until now, so an empty title shows that the read-back
    // reached the list.
    EXPECT_EQ(rowTitle(*window), "") << "the row shows what was read back";
  }

  // The Ogg read-back cannot open the file: its error ends the command and the row stays as it was.
  recorder.events.clear();
  ASSERT_TRUE(selectFile(*window, "gone.ogg"));
  typeTitleAndArtist(*window, "Typed", "Someone");
  const std::string path = folder.file("gone.ogg");
  std::filesystem::remove(path);
  window->SaveTagAction->trigger();
  // Must be an ASSERT, because the next lines index both entries. The warning about the save comes
  // first, then the error from reading back.
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0], "warning: Can not save tag to the file: " + path);
  // Only the start of the message is compared; whatever follows the quoted path and full stop is
  // left open.
  EXPECT_EQ(recorder.events[1].rfind("error: Cannot open file \"" + path + "\".", 0), 0u) << recorder.events[1];
  EXPECT_EQ(rowTitle(*window), "Old");
  EXPECT_EQ(rowArtist(*window), "Band");
}
