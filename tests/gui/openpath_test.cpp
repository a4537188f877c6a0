// The program's argument: a folder to open, or a file whose folder opens with its row selected.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "encodedfiles.h"
#include "guisupport.h"
#include "workbench/mainwindow.h"
#include "workbench/startarguments.h"

namespace {

// Sorting makes the comparison independent of the window's row order. QString compares by
// character code, so a capital G comes before a lower-case a and "Grüße b.mp3" leads the expected
// lists.
QStringList sortedNames(const TMainForm& window) {
  QStringList names = listedNames(window);
  names.sort();
  return names;
}

// Each test starts with two sibling folders: one with three files and a non-ASCII name, and an
// empty one called other. The accented names run through every path check, so a wrong text
// conversion would show up as a missing row.
class OpenPath : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    clearSettings();
    std::filesystem::create_directory(folder.file("Grüße sub"));
    for (const char* name : {"a.mp3", "Grüße b.mp3", "c.mp3"}) writeBytes(sub(name), toBytes("not really audio"));
    std::filesystem::create_directory(folder.file("other"));
  }
  // The working folder belongs to the whole process, so a test that changes it must put it back.
  // TearDown runs before the fixture's members are destroyed, so the process has left the
  // temporary folder by then.
  void TearDown() override { QDir::setCurrent(workingFolder); }

  // With no name this gives the folder itself without a trailing slash; sub("c.mp3") gives that
  // path plus "/c.mp3".
  std::string sub(const std::string& name = {}) const { return folder.file("Grüße sub") + (name.empty() ? "" : "/" + name); }

  // A window given the path before it is shown, as the program entry does; after its first scan.
  std::unique_ptr<TMainForm> openedWith(const std::string& path) {
    auto window = std::make_unique<TMainForm>();
    window->openPath(path);
    // The spy has to be connected before show(), or a scan that ends early would go uncounted and
    // the wait would run out.
    QSignalSpy ended(window.get(), &TMainForm::scanFinished);
    window->show();
    // EXPECT is used because ASSERT can only return from a void function, and this one returns the
    // window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 1; }, 20000)) << "the first scan did not end";
    return window;
  }

  TempFolder folder;
  // Read while the fixture is being constructed, before a test body can change the folder.
  const QString workingFolder = QDir::currentPath();
};

TEST_F(OpenPath, AFileOpensItsFolderWithItsRowSelected) {
  const std::string tagged = encodedFile("lame-id3v2.mp3");
  // SetUp has already written this name, so the copy would throw without overwrite_existing. When
  // encodedFile gives an empty path, the plain text stays and the title check below is skipped.
  if (!tagged.empty()) std::filesystem::copy_file(tagged, sub("Grüße b.mp3"), std::filesystem::copy_options::overwrite_existing);
  struct Case {
    const char* name;
    std::string argument;
    std::string selected;  // empty: no row
  } cases[] = {
      {"a file", sub("Grüße b.mp3"), sub("Grüße b.mp3")},
      {"a folder", sub(), ""},
      {"a folder with a trailing slash", sub() + "/", ""},
      {"a file named relative to the working folder", "Grüße sub/c.mp3", sub("c.mp3")},
      {"a file not there: its folder", sub("gone.mp3"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives the relative case its base: "Grüße sub/c.mp3" resolves against the temporary folder
    // and must select the same file as the absolute path.
    QDir::setCurrent(QString::fromStdString(folder.path()));
    const auto window = openedWith(c.argument);
    EXPECT_EQ(sortedNames(*window), (QStringList{"Grüße b.mp3", "a.mp3", "c.mp3"}));
    EXPECT_EQ(window->selectedfile(), c.selected);
    // A negative row means nothing is selected, so the file that is not there must leave both the
    // name empty and the row negative.
    EXPECT_EQ(window->selectedRow() >= 0, !c.selected.empty());
    if (!tagged.empty() && c.selected == sub("Grüße b.mp3")) {
      EXPECT_EQ(window->TitleEdit->text(), "Title");
    }
  }
}

// The desktop entry passes every file chosen: their folder opens with all of them selected; a file of
// another folder is not listed there and selects nothing.
TEST_F(OpenPath, SeveralFilesOpenTheirFolderWithAllOfThemSelected) {
  auto window = std::make_unique<TMainForm>();
  window->openPaths({sub("c.mp3"), sub("a.mp3"), folder.file("other/x.mp3")});
  QSignalSpy ended(window.get(), &TMainForm::scanFinished);
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 1; }, 20000));
  EXPECT_EQ(sortedNames(*window), (QStringList{"Grüße b.mp3", "a.mp3", "c.mp3"}));
  std::vector<std::string> selected = window->selectedfiles();
  // The paths were passed with c.mp3 first; sorting keeps the check on which files are selected,
  // not on their order.
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{sub("a.mp3"), sub("c.mp3")}));
}

// An option does not stop the reading, so "-h x" gives help and the path x. After "--" even
// "--help" and "-h" are paths.
TEST(StartArguments, HelpAndVersionAreAnsweredAndEveryOtherWordIsAPath) {
  struct Case {
    std::vector<std::string> words;
    bool help, version;
    std::vector<std::string> paths;
  } cases[] = {
      {{}, false, false, {}},
      {{"a.mp3", "b.ogg"}, false, false, {"a.mp3", "b.ogg"}},
      {{"--help"}, true, false, {}},
      {{"-h", "x"}, true, false, {"x"}},
      {{"--version"}, false, true, {}},
      {{"--", "--help", "-h"}, false, false, {"--help", "-h"}},
  };
  for (const Case& c : cases) {
    // The first entry stands for the program name and must not come back as a path: with no words
    // the count is 1 and paths is empty. The other pointers borrow from c.words, which outlives
    // the call.
    std::vector<char*> argv{const_cast<char*>("velmora")};
    for (const std::string& word : c.words) argv.push_back(const_cast<char*>(word.c_str()));
    const StartArguments parsed = parseStartArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.paths, c.paths);
  }
}

TEST(StartArguments, TheProgramAnswersHelpAndVersionOnStandardOutputWithoutADisplay) {
  const char* binaries = std::getenv("VELMORA_BINARY_DIR");
  const std::string program = std::string(binaries != nullptr ? binaries : ".") + "/velmora";
  if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not built";
  const auto outputOf = [&](const std::string& option) {
    std::string output;
    // The display variables are removed while Qt is told to use xcb, which cannot start without a
    // display. An exit status of 0 therefore shows that the option was answered before Qt's GUI
    // came up. The single quotes keep a program path with spaces in one piece.
    if (FILE* pipe = ::popen(("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" + program + "' " + option).c_str(), "r")) {
      char buffer[512];
      while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
      EXPECT_EQ(::pclose(pipe), 0) << option;
    }
    return output;
  };
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. An
  // empty output gives npos and fails.
  EXPECT_EQ(outputOf("--help").rfind("usage: velmora ", 0), 0u);
  EXPECT_EQ(outputOf("--version").rfind("velmora ", 0), 0u);
}

// Here the window has already finished a scan of the empty folder, so openPath must start another
// one and select the row after it.
TEST_F(OpenPath, AShownWindowMovesToTheFile) {
  const auto window = openWindow(folder.file("other"));
  EXPECT_TRUE(listedNames(*window).isEmpty());
  window->openPath(sub("c.mp3"));
  ASSERT_TRUE(waitForScan(*window));
  EXPECT_EQ(sortedNames(*window), (QStringList{"Grüße b.mp3", "a.mp3", "c.mp3"}));
  EXPECT_EQ(window->selectedfile(), sub("c.mp3"));
}

}  // namespace
