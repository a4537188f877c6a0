/*
 * Checks that the settings survive the way through the QSettings store and that the settings
 * dialog edits them live. LoadConfig and SaveConfig move a config in and out of the store, while
 * storeSetting and storedSetting plant and inspect raw values behind their backs. The dialog tests
 * hand a config to TsettingsForm and click its boxes: the click changes that same config at once,
 * and SaveConfig then puts it in the store. The store is shared by the tests, so the fixture
 * empties it before each one.
 */
#include "workbench/settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <filesystem>

#include "guisupport.h"
#include "core/audiocheck.h"
#include "workbench/settingsform.h"

namespace {

class Settings : public ::testing::Test {
protected:
  void SetUp() override {
    // The application object comes first: Qt needs it before a widget is built and before
    // applicationDirPath() is asked for.
    ensureApplication();
    clearSettings();
  }
};

// The trailing slash belongs to the expected value: a program in /build/tests gives
// "/build/tests/".
std::string programFolder() { return (QCoreApplication::applicationDirPath() + '/').toStdString(); }

}  // namespace

TEST_F(Settings, MissingValuesTakeTheirDefaults) {
  config loaded;
  LoadConfig(loaded);
  EXPECT_EQ(loaded.path, programFolder());
  EXPECT_EQ(loaded.archive, "");
  EXPECT_TRUE(loaded.lists("mp3") && loaded.lists("wma") && loaded.lists("ogg") && loaded.lists("ape"));
  EXPECT_TRUE(loaded.lists("m4a") && loaded.lists("flac") && loaded.lists("opus"));
}

TEST_F(Settings, SavedValuesAreReadBack) {
  config saved;
  saved.path = "/opt/velmora/";
  saved.archive = "/home/me/Müsic";
  // Two flags are off because a missing key reads as true: only a stored 0 can bring "ogg" and
  // "wma" back as false.
  saved.fileTypes = {{"mp3", true}, {"ogg", false}, {"ape", true}, {"wma", false}};
  SaveConfig(saved);
  EXPECT_EQ(storedSetting("mp3").toInt(), 1);
  EXPECT_EQ(storedSetting("ogg").toInt(), 0);
  config loaded;
  LoadConfig(loaded);
  EXPECT_EQ(loaded.path, saved.path);
  EXPECT_EQ(loaded.archive, saved.archive);
  EXPECT_TRUE(loaded.lists("mp3") && loaded.lists("ape"));
  EXPECT_FALSE(loaded.lists("ogg") || loaded.lists("wma"));
}

TEST_F(Settings, ValuesOfTheWrongTypeReadAsTheirDefaults) {
  // A flag that is no plain int falls back to true: "yes" and "0x1" are not decimal numbers, and
  // 99999999999 is beyond the 2147483647 of a 32-bit int. The text "0" does parse, so "ogg" is the
  // one flag that ends up false.
  storeSetting("mp3", "yes");
  storeSetting("wma", "0x1");
  storeSetting("ogg", "0");
  storeSetting("ape", "99999999999");
  storeSetting("path", QStringList{"a", "b"});
  storeSetting("archive", 12);
  config loaded;
  LoadConfig(loaded);
  EXPECT_TRUE(loaded.lists("mp3"));
  EXPECT_TRUE(loaded.lists("wma"));
  EXPECT_FALSE(loaded.lists("ogg")) << "a stored 0 is false";
  EXPECT_TRUE(loaded.lists("ape"));
  EXPECT_EQ(loaded.path, programFolder());
  EXPECT_EQ(loaded.archive, "");
}

TEST_F(Settings, AStoreThatCannotBeReadIsLeftAlone) {
  const std::string store = QSettings("Quenmar", "Velmora").fileName().toStdString();
  // A plain file at this path would make create_directories fail, so it goes first; remove() does
  // nothing if there is none.
  std::filesystem::remove(store);
  std::filesystem::create_directories(store);  // the store's file cannot be opened
  config loaded;
  // A value other than the default "" tells a config left alone from one that was reset.
  loaded.archive = "kept";
  LoadConfig(loaded);
  EXPECT_EQ(loaded.archive, "kept");
  // A fresh config lists no type. Had the defaults been filled in, all four would be true.
  EXPECT_FALSE(loaded.lists("mp3") || loaded.lists("wma") || loaded.lists("ogg") || loaded.lists("ape"));
  SaveConfig(loaded);
  EXPECT_TRUE(std::filesystem::is_directory(store)) << "nothing is written over it";
  // The next test needs this path free for the store's file. remove() takes only an empty
  // directory, so anything written inside it would show here as an exception.
  std::filesystem::remove(store);
}

TEST_F(Settings, TheDialogShowsTheFlagsAndWritesEachClickAtOnce) {
  // Declared before the dialog so that it outlives it: the clicks write into this object.
  config flags;
  flags.fileTypes = {{"mp3", false}, {"ogg", true}, {"wma", true}, {"ape", false}};
  TsettingsForm dialog(flags, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Settings");
  EXPECT_FALSE(dialog.MP3Box->isChecked());
  EXPECT_TRUE(dialog.OGGBox->isChecked());
  EXPECT_TRUE(dialog.WMABox->isChecked());
  EXPECT_FALSE(dialog.APEBox->isChecked());
  dialog.show();
  dialog.MP3Box->click();
  dialog.OGGBox->click();
  EXPECT_TRUE(flags.lists("mp3"));
  EXPECT_FALSE(flags.lists("ogg"));
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  dialog.show();
  EXPECT_TRUE(dialog.MP3Box->isChecked()) << "the boxes are kept for the next showing";
}

TEST_F(Settings, TheAudioCheckIsOnByDefaultAndItsBoxTurnsTheCoresCheckOff) {
  config loaded;
  LoadConfig(loaded);
  EXPECT_TRUE(loaded.verifyAudio);
  TsettingsForm dialog(loaded, nullptr);
  ASSERT_EQ(dialog.VerifyAudioBox->text(), "Verify the audio after each save");
  EXPECT_TRUE(dialog.VerifyAudioBox->isChecked());
  dialog.show();
  dialog.VerifyAudioBox->click();
  EXPECT_FALSE(loaded.verifyAudio);
  // This state lies outside the config, so the click has to reach both.
  EXPECT_FALSE(audioCheckOn()) << "the core still checks";
  SaveConfig(loaded);
  EXPECT_EQ(storedSetting("verifyAudio").toInt(), 0);
  config reloaded;
  LoadConfig(reloaded);
  EXPECT_FALSE(reloaded.verifyAudio);
  // Switches the core's check on again, since clearing the store in SetUp would not do that for
  // the tests that follow.
  dialog.VerifyAudioBox->click();
  EXPECT_TRUE(audioCheckOn());
}

TEST_F(Settings, EveryRowHasItsBoxAndItsValueUnderTheKeysOfTheFourTypes) {
  config flags;
  TsettingsForm dialog(flags, nullptr);
  // Positions given by a Qt layout are settled when the window is shown, so the x() and y()
  // comparisons come after this.
  dialog.show();
  // The four boxes stand two to a line: MP3 and WMA above, OGG and APE below.
  const struct {
    const char* key;
    QCheckBox* box;
    const char* caption;
  } boxes[] = {{"mp3", dialog.MP3Box, "MP3"}, {"wma", dialog.WMABox, "WMA"}, {"ogg", dialog.OGGBox, "OGG"},
               {"ape", dialog.APEBox, "APE"}};
  for (const auto& expected : boxes) {
    ASSERT_NE(expected.box, nullptr) << expected.key;
    EXPECT_EQ(dialog.typeBoxOf(expected.key), expected.box);
    EXPECT_EQ(expected.box->text(), expected.caption);
  }
  EXPECT_EQ(dialog.typeBoxOf("mod"), nullptr) << "no row, no box";
  // The rows added since stand behind the four.
  for (const auto& [key, caption] : {std::pair{"m4a", "M4A"}, std::pair{"flac", "FLAC"}, std::pair{"opus", "OPUS"},
                                     std::pair{"wav", "WAV"}, std::pair{"aiff", "AIFF"}, std::pair{"dsf", "DSF"},
                                     std::pair{"wv", "WV"},   std::pair{"mpc", "MPC"},   std::pair{"spx", "SPX"},
                                     std::pair{"tta", "TTA"}}) {
    QCheckBox* const box = dialog.typeBoxOf(key);
    ASSERT_NE(box, nullptr) << key;
    EXPECT_EQ(box->text(), caption);
    EXPECT_GT(box->y(), dialog.OGGBox->y()) << key;
  }
  EXPECT_LT(dialog.MP3Box->x(), dialog.WMABox->x());
  EXPECT_EQ(dialog.MP3Box->y(), dialog.WMABox->y());
  EXPECT_EQ(dialog.OGGBox->x(), dialog.MP3Box->x());
  EXPECT_GT(dialog.OGGBox->y(), dialog.MP3Box->y());
  EXPECT_EQ(dialog.APEBox->x(), dialog.WMABox->x());
  EXPECT_EQ(dialog.APEBox->y(), dialog.OGGBox->y());

  // The config started empty, with every box off, so one click each turns these two on and leaves
  // the others at 0.
  dialog.WMABox->click();
  dialog.APEBox->click();
  SaveConfig(flags);
  EXPECT_EQ(storedSetting("mp3").toInt(), 0);
  EXPECT_EQ(storedSetting("wma").toInt(), 1);
  EXPECT_EQ(storedSetting("ogg").toInt(), 0);
  EXPECT_EQ(storedSetting("ape").toInt(), 1);
}
