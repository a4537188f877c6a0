#include "workbench/settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <filesystem>

#include "guisupport.h"
#include "workbench/settingsform.h"

namespace {

class Settings : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    clearSettings();
  }
};

std::string programFolder() { return (QCoreApplication::applicationDirPath() + '/').toStdString(); }

}  // namespace

TEST_F(Settings, MissingValuesTakeTheirDefaults) {
  config loaded;
  LoadConfig(loaded);
  EXPECT_EQ(loaded.path, programFolder());
  EXPECT_EQ(loaded.archive, "");
  EXPECT_TRUE(loaded.mp3 && loaded.wma && loaded.ogg && loaded.ape);
}

TEST_F(Settings, SavedValuesAreReadBack) {
  config saved;
  saved.path = "/opt/velmora/";
  saved.archive = "/home/me/Müsic";
  saved.mp3 = true;
  saved.ogg = false;
  saved.ape = true;
  saved.wma = false;
  SaveConfig(saved);
  EXPECT_EQ(storedSetting("mp3").toInt(), 1);
  EXPECT_EQ(storedSetting("ogg").toInt(), 0);
  config loaded;
  LoadConfig(loaded);
  EXPECT_EQ(loaded.path, saved.path);
  EXPECT_EQ(loaded.archive, saved.archive);
  EXPECT_TRUE(loaded.mp3 && loaded.ape);
  EXPECT_FALSE(loaded.ogg || loaded.wma);
}

TEST_F(Settings, ValuesOfTheWrongTypeReadAsTheirDefaults) {
  storeSetting("mp3", "yes");
  storeSetting("wma", "0x1");
  storeSetting("ogg", "0");
  storeSetting("ape", "99999999999");
  storeSetting("path", QStringList{"a", "b"});
  storeSetting("archive", 12);
  config loaded;
  LoadConfig(loaded);
  EXPECT_TRUE(loaded.mp3);
  EXPECT_TRUE(loaded.wma);
  EXPECT_FALSE(loaded.ogg) << "a stored 0 is false";
  EXPECT_TRUE(loaded.ape);
  EXPECT_EQ(loaded.path, programFolder());
  EXPECT_EQ(loaded.archive, "");
}

TEST_F(Settings, AStoreThatCannotBeReadIsLeftAlone) {
  const std::string store = QSettings("Quenmar", "Velmora").fileName().toStdString();
  std::filesystem::remove(store);
  std::filesystem::create_directories(store);  // the store's file cannot be opened
  config loaded;
  loaded.archive = "kept";
  LoadConfig(loaded);
  EXPECT_EQ(loaded.archive, "kept");
  EXPECT_FALSE(loaded.mp3 || loaded.wma || loaded.ogg || loaded.ape);
  SaveConfig(loaded);
  EXPECT_TRUE(std::filesystem::is_directory(store)) << "nothing is written over it";
  std::filesystem::remove(store);
}

TEST_F(Settings, TheDialogShowsTheFlagsAndWritesEachClickAtOnce) {
  config flags;
  flags.mp3 = false;
  flags.ogg = true;
  flags.wma = true;
  flags.ape = false;
  TsettingsForm dialog(flags, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Settings");
  EXPECT_FALSE(dialog.MP3Box->isChecked());
  EXPECT_TRUE(dialog.OGGBox->isChecked());
  EXPECT_TRUE(dialog.WMABox->isChecked());
  EXPECT_FALSE(dialog.APEBox->isChecked());
  dialog.show();
  dialog.MP3Box->click();
  dialog.OGGBox->click();
  EXPECT_TRUE(flags.mp3);
  EXPECT_FALSE(flags.ogg);
  QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  dialog.show();
  EXPECT_TRUE(dialog.MP3Box->isChecked()) << "the boxes are kept for the next showing";
}
