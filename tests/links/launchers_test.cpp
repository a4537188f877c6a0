/*
 * Launches sibling programs against throwaway settings and compares what was recorded with the
 * exact events expected. A test first makes a SiblingSettings, which points the user's native
 * settings at a temporary folder, and stores a value through QSettings or a raw file. It then
 * makes a Recorder, calls launchSibling with a row of the table, and reads the recorder's events.
 * A new Recorder in each round keeps the events of earlier cases out of the comparison.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>

#include "links/launchers.h"
#include "links/siteaddresses.h"
#include "recorder.h"
#include "testfiles.h"

namespace {

const std::string notFound = "information: Component not found\r\nPlease download and install it from our site.";

// Settings of the sibling programs in a folder of their own.
class SiblingSettings {
public:
  SiblingSettings() {
    widgetApplication();
    // setPath is static and changes the whole process, but only for QSettings objects made
    // afterwards, so this has to run before a test stores or launches anything.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.path()));
  }
  void setPath(const char* key, const QVariant& path) {
    // The local QSettings object writes its values out when it is destroyed at the end of the
    // method, so the file is on disk before a launch looks for it.
    QSettings settings(MakerName, key);
    settings.setValue("Settings/path", path);
  }
  void setOther(const char* key) {
    QSettings settings(MakerName, key);
    settings.setValue("Settings/language", "en");
  }
  // The settings file as a person would write it.
  void writeFile(const char* key, const std::string& text) {
    std::filesystem::create_directories(folder.file(MakerName));
    // On Unix the native format is a text file named after the maker and the program. Writing the
    // bytes directly leaves out the quoting and escaping that QSettings would add.
    writeBytes(folder.file(std::string(MakerName) + "/" + key + ".conf"), toBytes(text));
  }
  bool exists(const char* key) const {
    return std::filesystem::exists(folder.file(std::string(MakerName) + "/" + key + ".conf"));
  }

  TempFolder folder;
};

// Compares the text of the keys, not their pointers, and returns a reference into the table. An
// unknown key throws, so a misspelt one ends the test.
const SiblingProgram& row(const char* settingsKey) {
  for (const SiblingProgram& program : SiblingPrograms)
    if (std::string(program.settingsKey) == settingsKey) return program;
  throw std::logic_error(settingsKey);
}

TEST(Launchers, TableHasSixProgramsWithFourOnTheToolBar) {
  for (const SiblingProgram& program : SiblingPrograms)
    EXPECT_TRUE(siblingWebPage(program).ends_with("?ref=velmora")) << program.caption;
  EXPECT_FALSE(SiblingPrograms[0].passesFile);  // the recorder
  std::vector<std::string> toolBar;
  // at() throws on a row outside the table. Collecting the keys in a vector checks the number of
  // buttons and their order in one comparison.
  for (const std::size_t row : SiblingToolBarRows) {
    toolBar.push_back(SiblingPrograms.at(row).settingsKey);
    EXPECT_NE(SiblingPrograms.at(row).image, nullptr);
  }
  EXPECT_EQ(toolBar, (std::vector<std::string>{"AudioRecorder", "AudioConverter", "WaveEditor", "PitchTempo"}));
}

TEST(Launchers, StartInstalledProgramsWithTheFileAsOneArgument) {
  SiblingSettings settings;
  settings.setPath("AudioConverter", "/opt/Quenmar Converter/");
  settings.setPath("AudioRecorder", "/opt/recorder/");
  // The blanks, comma and quotation marks are what could split or end an argument in a command
  // line built as one string; the name must arrive between the brackets unchanged.
  const std::string selected = "/home/me/My Music/01 - Song, \"live\".mp3";
  struct Case {
    const char* key;
    std::string selectedFile;
    std::string expected;
  };
  const Case cases[] = {
      {"AudioConverter", selected, "start: /opt/Quenmar Converter/audioconverter [" + selected + "]"},
      {"AudioConverter", "", "start: /opt/Quenmar Converter/audioconverter []"},
      {"AudioRecorder", selected, "start: /opt/recorder/audiorecorder []"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    launchSibling(row(c.key), c.selectedFile);
    EXPECT_EQ(recorder.events, std::vector<std::string>{c.expected}) << c.key;
  }
}

// Whatever characters the folder's name holds, the value is read whole.
TEST(Launchers, ReadTheInstallFolderWhole) {
  struct Case {
    const char* name;
    std::string file;
    std::string program;
  };
  // A plain QSettings read turns an unquoted value with a comma into a list. In the third case the
  // path under [General] must be passed over and the blank before the line end dropped. In the
  // fourth the file holds two backslashes, which stand for one. In the last, byte E9 must come
  // through as that single byte.
  const Case cases[] = {
      {"comma", "[Settings]\npath=/opt/My,Programs/\n", "/opt/My,Programs/"},
      {"semicolon", "[Settings]\npath=/opt/a;b/\n", "/opt/a;b/"},
      {"blanks around, CR LF", "[General]\r\npath=/wrong/\r\n[Settings]\r\nlanguage=en\r\npath = /opt/x y/ \r\n",
       "/opt/x y/"},
      {"written by Qt", "[Settings]\npath=\"/opt/a, b;c\\\\d/\"\n", "/opt/a, b;c\\d/"},
      {"not UTF-8", "[Settings]\npath=/opt/caf\xE9/\n", "/opt/caf\xE9/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiblingSettings settings;
    settings.writeFile("AudioConverter", c.file);
    Recorder recorder;
    launchSibling(row("AudioConverter"), "/music/a.mp3");
    EXPECT_EQ(recorder.events, std::vector<std::string>{"start: " + c.program + "audioconverter [/music/a.mp3]"});
  }
  SiblingSettings settings;
  settings.setPath("AudioConverter", "/opt/Q, r;s/");
  Recorder recorder;
  launchSibling(row("AudioConverter"), "");
  EXPECT_EQ(recorder.events, std::vector<std::string>{"start: /opt/Q, r;s/audioconverter []"}) << "as Qt wrote it";
}

TEST(Launchers, MissingProgramsAreReportedAndTheirPageOpened) {
  SiblingSettings settings;
  settings.setOther("WaveEditor");          // settings without "path"
  settings.setPath("PitchTempo", "");       // an empty one
  // Three ways to be missing: a settings file without the key, a key with an empty value, and no
  // settings file at all. Each must give the message first and the page second.
  for (const char* key : {"WaveEditor", "PitchTempo", "CdBurner"}) {
    Recorder recorder;
    launchSibling(row(key), "/music/a.mp3");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{notFound, "open: " + siblingWebPage(row(key))})) << key;
  }
  EXPECT_FALSE(settings.exists("CdBurner"));  // looking created nothing
}

}  // namespace
