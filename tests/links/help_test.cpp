#include <gtest/gtest.h>

#include <filesystem>

#include "links/helpfile.h"
#include "platform/errors.h"
#include "recorder.h"
#include "testfiles.h"

namespace {

std::string raisedMessage(const std::string& helpFile, const std::string& topic) {
  try {
    OpenHelpFile(helpFile, topic);
  } catch (const VelmoraError& error) {
    return error.what();
  }
  return "(nothing raised)";
}

TEST(HelpFile, OpensTheManualAtATopic) {
  Recorder recorder;
  TempFolder folder;
  std::filesystem::create_directory(folder.file("Velmora Help"));
  const std::string manual = folder.file("Velmora Help/velmora.html");
  writeBytes(manual, toBytes("<html></html>"));
  OpenHelpFile(manual, "");
  OpenHelpFile(manual, "saving");
  const std::string address = "file://" + folder.path() + "/Velmora%20Help/velmora.html";
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"open: " + address, "open: " + address + "#saving"}));
}

TEST(HelpFile, RaisesWhenTheManualIsMissingOrNoViewerStarts) {
  Recorder recorder;
  TempFolder folder;
  const std::string manual = folder.file("velmora.html");
  EXPECT_EQ(raisedMessage(manual, ""), "Unable to open help file " + manual);
  EXPECT_TRUE(recorder.events.empty());

  writeBytes(manual, toBytes("<html></html>"));
  recorder.shellSucceeds = false;
  EXPECT_EQ(raisedMessage(manual, "topic"), "Unable to open help file " + manual);
}

}  // namespace
