/*
 * Checks how the manual is found, opened at a topic and reported when it cannot be opened, and
 * that its inner links work. Most tests put a Recorder between OpenHelpFile and the desktop and
 * read its events. One test takes the Recorder's shell handler out, so that real scripts run as
 * the opener and their exit status counts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <QTest>
#include <set>

#include "links/helpfile.h"
#include "platform/errors.h"
#include "platform/shell.h"
#include "recorder.h"
#include "testfiles.h"

namespace {

// Only a VelmoraError becomes text; any other exception still fails the test.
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
  // The space in the folder's name must be escaped as %20, while the topic follows as a fragment
  // after "#".
  const std::string address = "file://" + folder.path() + "/Velmora%20Help/velmora.html";
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"open: " + address, "open: " + address + "#saving"}));
}

TEST(HelpFile, AMissingManualOrAFailedOpenerIsReported) {
  Recorder recorder;
  TempFolder folder;
  // Only a path so far: the file is not written until the missing manual has been tried.
  const std::string manual = folder.file("velmora.html");
  EXPECT_EQ(raisedMessage(manual, ""), "Unable to open help file " + manual);
  EXPECT_TRUE(recorder.events.empty());

  writeBytes(manual, toBytes("<html></html>"));
  recorder.shellSucceeds = false;
  // An opener that fails is reported as an error event, whereas a missing manual raises an
  // exception.
  EXPECT_EQ(raisedMessage(manual, "topic"), "(nothing raised)");
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"open: file://" + manual + "#topic",
                                                       "error: Unable to open help file " + manual}));
}

// The desktop's opener itself: what counts is how it ends, not only that it starts.
TEST(HelpFile, TheOpenersExitStatusCounts) {
  Recorder recorder;
  // The handler returned is the Recorder's own. It is kept to be put back at the end, and errors
  // are still recorded meanwhile.
  const ShellHandler recording = setShellHandler({});
  TempFolder folder;
  const std::string manual = folder.file("velmora.html");
  writeBytes(manual, toBytes("<html></html>"));
  const auto opener = [&](const char* name, const std::string& script) {
    writeBytes(folder.file(name), toBytes("#!/bin/sh\n" + script + "\n"));
    // The script needs the execute bit to be started as a program.
    std::filesystem::permissions(folder.file(name), std::filesystem::perms::owner_all);
    return folder.file(name);
  };
  const std::string failure = "error: Unable to open help file " + manual;
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> events;
  };
  // The scripts cover the ways an opener can end: with status 0, with status 3, by a signal it
  // sends to itself ($$ is the shell's own process id), and by not starting at all.
  const Case cases[] = {
      {"opens", opener("opens", "echo \"$1\" > " + folder.file("opened")), {}},
      {"no browser (status 3)", opener("nobrowser", "exit 3"), {failure}},
      {"killed", opener("killed", "kill -9 $$"), {failure}},
      {"not installed", folder.file("missing"), {failure}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.events.clear();
    const std::string previous = setDesktopOpener(c.program);
    // Returns before the opener has ended. Its failure arrives through the event loop, which the
    // waits below keep running.
    OpenHelpFile(manual, "");
    // Nothing to wait for when the opener succeeds: it is given the time to end.
    if (c.events.empty())
      QTest::qWait(1500);
    else
      EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.events.empty(); }, 10000));
    EXPECT_EQ(recorder.events, c.events);
    setDesktopOpener(previous);
  }
  // Only the first script writes this file, so its content proves that the address was passed as
  // the first argument; echo adds the line break.
  EXPECT_EQ(readBytes(folder.file("opened")), toBytes("file://" + manual + "\n"));
  setShellHandler(recording);
}

// Beside the program in the build tree, in share/doc/velmora once installed; the nearer one wins.
TEST(HelpFile, FoundBesideTheProgramOrWhereItIsInstalled) {
  TempFolder root;
  std::filesystem::create_directories(root.file("usr/bin"));
  std::filesystem::create_directories(root.file("usr/share/doc/velmora"));
  const std::string program = root.file("usr/bin");
  const std::string beside = program + "/velmora.html";
  const std::string installed = root.file("usr/share/doc/velmora/velmora.html");
  EXPECT_EQ(helpFileFor(program), beside) << "neither: the one beside is named in the message";
  // The installed manual is written first, so that the last check has both files present and shows
  // which one wins.
  writeBytes(installed, toBytes("<html></html>"));
  EXPECT_EQ(helpFileFor(program), installed);
  writeBytes(beside, toBytes("<html></html>"));
  EXPECT_EQ(helpFileFor(program), beside);
}

// The manual beside the built program: every link inside it leads to one of its topics.
TEST(HelpFile, ManualLinksLeadToItsTopics) {
  // The variable must be set in the environment: getenv gives null otherwise, and no std::string
  // can be built from that.
  const std::string manual = std::string(std::getenv("VELMORA_BINARY_DIR")) + "/velmora.html";
  const Bytes bytes = readBytes(manual);
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_FALSE(text.empty()) << manual;
  std::set<std::string> anchors, links;
  // Each pattern is paired with the set it fills. Group 1 is the bare name, so href="#saving" and
  // id="saving" both give "saving" and can be compared.
  for (const auto& [pattern, found] : {std::pair{std::regex("id=\"([^\"]+)\""), &anchors},
                                       std::pair{std::regex("href=\"#([^\"]+)\""), &links}})
    for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern); match != std::sregex_iterator(); ++match)
      found->insert((*match)[1]);
  for (const std::string& link : links) EXPECT_TRUE(anchors.count(link)) << link;
  // These topics must exist even if no link in the manual leads to them.
  for (const char* topic : {"saving", "removing", "copy-paste", "settings", "file-types", "updates"})
    EXPECT_TRUE(anchors.count(topic)) << topic;
}

}  // namespace
