/*
 * Checks how version strings are read from a program file. Each test writes a program with a
 * version block of its own making, hands its path to setFilename and then looks at the getters. A
 * string missing from a readable block reads as "n/a", while a failed read raises an error and
 * leaves the strings empty.
 */
#include <gtest/gtest.h>

#include "links/gsfileversioninfo.h"
#include "platform/errors.h"
#include "versionfixture.h"

namespace {

// Turns the outcome into text, so that a missing exception shows up as a failed comparison with
// the expected message.
std::string raisedMessage(TgsFileVersionInfo& info, const std::string& fileName) {
  try {
    info.setFilename(fileName);
  } catch (const VelmoraError& error) {
    return error.what();
  }
  return "(nothing raised)";
}

// The order is fixed, as the expected lists are matched by position.
std::vector<std::string> nineStrings(const TgsFileVersionInfo& info) {
  return {info.CompanyName(),      info.FileDescription(), info.FileVersion(),
          info.InternalName(),     info.LegalCopyright(),  info.OriginalFilename(),
          info.ProductName(),      info.ProductVersion(),  info.Comments()};
}

TEST(GsFileVersionInfo, ReadsTheStringsOfTheFirstTranslation) {
  TempFolder folder;
  const Bytes block = versionBlockFixture(0x0800, 0x04B0, {{"CompanyName", "Quenmar"}, {"FileVersion", "2.4.0.17"},
                                                          {"Comments", ""}, {"ProductName", "Velmora ♪"}});
  TgsFileVersionInfo info;
  info.setFilename(writeVersionedProgram(folder, "program", block));
  // Language and code page as four hex digits each: 0x0800 and 0x04B0. The empty Comments string
  // reads as "n/a", just like one that is absent.
  EXPECT_EQ(info.LanguageInfo(), "080004B0");
  EXPECT_EQ(info.blockSize(), block.size());
  EXPECT_EQ(nineStrings(info), (std::vector<std::string>{"Quenmar", "n/a", "2.4.0.17", "n/a", "n/a", "n/a",
                                                          "Velmora ♪", "n/a", "n/a"}));
  EXPECT_EQ(info.GetBuildOnly(), "17");
}

TEST(GsFileVersionInfo, RaisesForFilesItCannotRead) {
  TempFolder folder;
  TgsFileVersionInfo info;
  // A good read comes first, so that the failures after it have old values to clear.
  info.setFilename(writeVersionedProgram(folder, "good", versionBlockFixture(0x0409, 1252, {{"FileVersion", "1.0"}})));
  const std::string noLanguage =
      writeVersionedProgram(folder, "no language", versionBlockFixture(0x0409, 1252, {{"FileVersion", "1.0"}}, false));

  EXPECT_EQ(raisedMessage(info, "/bin/true"), "Invalid version info record in file /bin/true");
  EXPECT_EQ(nineStrings(info), std::vector<std::string>(9));
  EXPECT_EQ(info.blockSize(), 0u);
  // Code page 1252 is 0x04E4.
  EXPECT_EQ(info.LanguageInfo(), "040904E4");  // kept from the last good read
  EXPECT_EQ(info.Filename(), "/bin/true");

  EXPECT_EQ(raisedMessage(info, folder.file("missing")), "File not found: " + folder.file("missing"));
  EXPECT_EQ(raisedMessage(info, noLanguage), "Invalid language info in file " + noLanguage);
  EXPECT_EQ(nineStrings(info), std::vector<std::string>(9));
}

TEST(GsFileVersionInfo, BuildIsThePartAfterTheLastDot) {
  TempFolder folder;
  const std::pair<std::string, std::string> cases[] = {
      {"1.0.1.5", "5"}, {"3.10.0.127", "127"}, {"12", "12"}, {"1.0.", ""}};
  for (const auto& [version, build] : cases) {
    TgsFileVersionInfo info;
    info.setFilename(writeVersionedProgram(folder, "program", versionBlockFixture(0x0409, 1252, {{"FileVersion", version}})));
    // "12" has no dot, so the whole text is the build; "1.0." has nothing after its last dot, so
    // the build is empty.
    EXPECT_EQ(info.GetBuildOnly(), build) << version;
  }
  TgsFileVersionInfo withoutVersion;
  withoutVersion.setFilename(writeVersionedProgram(folder, "program", versionBlockFixture(0x0409, 1252, {})));
  EXPECT_EQ(withoutVersion.GetBuildOnly(), "n/a");
}

}  // namespace
