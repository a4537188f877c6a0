#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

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

// The manual beside the built program: every link inside it leads to one of its topics.
TEST(HelpFile, ManualLinksLeadToItsTopics) {
  const std::string manual = std::string(std::getenv("VELMORA_BINARY_DIR")) + "/velmora.html";
  const Bytes bytes = readBytes(manual);
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_FALSE(text.empty()) << manual;
  std::set<std::string> anchors, links;
  for (const auto& [pattern, found] : {std::pair{std::regex("id=\"([^\"]+)\""), &anchors},
                                       std::pair{std::regex("href=\"#([^\"]+)\""), &links}})
    for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern); match != std::sregex_iterator(); ++match)
      found->insert((*match)[1]);
  for (const std::string& link : links) EXPECT_TRUE(anchors.count(link)) << link;
  for (const char* topic : {"saving", "removing", "copy-paste", "settings", "file-types", "updates"})
    EXPECT_TRUE(anchors.count(topic)) << topic;
}

}  // namespace
