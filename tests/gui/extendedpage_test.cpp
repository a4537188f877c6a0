// The page "Extended" in the window: shown for the selected file, written by "Save Tag" behind the
// eight fields, disabled for a file whose row cannot read the fields.
#include "workbench/extendedpage.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "guisupport.h"
#include "recorder.h"
#include "testfiles.h"
#include "core/dispatch.h"
#include "core/panelview.h"
#include "workbench/mainwindow.h"

namespace {

QStringList pageTexts(const ExtendedPage& page) {
  QStringList texts;
  for (const QLineEdit* edit : page.edits()) texts << edit->text();
  return texts;
}

class ExtendedPageInWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    clearSettings();
    // An ID3v2 tag in front of bytes that are no audio: track 3 of 12 and the other three fields.
    writeBytes(song, toBytes("not really audio"));
    TagChanges given;
    given.keys = {{KeyChange::Kind::set, "TITLE", {"Song"}}, {KeyChange::Kind::set, "TRACKNUMBER", {"3"}}};
    for (KeyChange& change : extendedChanges({}, {"Band A", "1/2", "Composer C", "12"})) given.keys.push_back(change);
    ASSERT_TRUE(saveTagChanges(song, given));
    writeBytes(folder.file("other.mp3"), toBytes("not really audio"));
    // No MP4 atoms: the row cannot read the fields.
    writeBytes(folder.file("junk.m4a"), toBytes(std::string(4000, 'J')));
  }

  TempFolder folder;
  const std::string song = folder.file("song.mp3");
  Recorder recorder;
};

}  // namespace

TEST_F(ExtendedPageInWindow, ShownSavedBehindTheEightAndDisabledWhereUnreadable) {
  auto window = openWindow(folder.path());
  ExtendedPage& page = *window->TabSheet2;
  EXPECT_EQ(window->PageControl1->tabText(1), "Extended");
  EXPECT_EQ(window->PageControl1->widget(1), &page);
  EXPECT_FALSE(page.isEnabled()) << "no row selected";

  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  EXPECT_TRUE(page.isEnabled());
  EXPECT_EQ(pageTexts(page), QStringList({"Band A", "1/2", "Composer C", "12"}));

  // The page untouched, a save of another title keeps "3/12".
  window->TitleEdit->setText("Other Song");
  QTest::mouseClick(window->Button1, Qt::LeftButton);
  EXPECT_EQ(window->TrackEdit->text(), "3");
  EXPECT_EQ(readExtendedFields(song), (ExtendedTag{"Band A", "1/2", "Composer C", "12"}));

  // Typed into the page, saved by "Save Tag"; an emptied box removes its field.
  window->PageControl1->setCurrentIndex(1);
  page.edits()[2]->clear();
  QTest::keyClicks(page.edits()[2], "New Composer");
  page.edits()[0]->clear();
  window->SaveTagAction->trigger();
  EXPECT_EQ(readExtendedFields(song), (ExtendedTag{"", "1/2", "New Composer", "12"}));
  ASSERT_TRUE(selectFile(*window, "other.mp3"));
  EXPECT_EQ(pageTexts(page), QStringList(4, QString())) << "a file without the fields shows them empty";
  ASSERT_TRUE(selectFile(*window, "song.mp3"));
  EXPECT_EQ(pageTexts(page), QStringList({"", "1/2", "New Composer", "12"}));
  EXPECT_EQ(window->TitleEdit->text(), "Other Song");

  ASSERT_TRUE(selectFile(*window, "junk.m4a"));
  EXPECT_FALSE(page.isEnabled());
  EXPECT_EQ(pageTexts(page), QStringList(4, QString()));
  EXPECT_TRUE(recorder.events.empty());
}
