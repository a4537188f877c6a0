// The album tools of velmora-tag over an album of mixed rows made by the encoders: names to tags,
// numbering, case, replace and tags to names, each read back by mutagen; a dry run changes nothing;
// a name that does not match, a clash and a usage error give their exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "encodedfiles.h"
#include "testfiles.h"

namespace {

// When VELMORA_BINARY_DIR is unset, the path falls back to the current directory. The path is not
// checked here; SetUp tests that the program exists.
std::string velmoraTag() {
  const char* binaryDir = std::getenv("VELMORA_BINARY_DIR");
  return std::string(binaryDir ? binaryDir : ".") + "/velmora-tag";
}

// Title, artist and track number of each file as mutagen reads them, one line each.
const char* const readBack = R"(
import sys, mutagen
for path in sys.argv[1:]:
    f = mutagen.File(path)
    tags = f.tags
    def first(*names):
        for name in names:
            for key in (name, name.lower(), name.upper()):
                if tags is not None and key in tags:
                    value = tags[key]
                    value = value[0] if isinstance(value, list) else value
                    value = getattr(value, 'text', value)
                    value = value[0] if isinstance(value, list) else value
                    value = getattr(value, 'value', value)
                    return str(value).split('/')[0] if isinstance(value, str) else str(value[0] if isinstance(value, tuple) else value)
        return ''
    print(first('TITLE', 'TIT2', '\xa9nam', 'Title') + '|' + first('ARTIST', 'TPE1', '\xa9ART', 'Author', 'Artist') + '|' +
          first('TRACKNUMBER', 'TRCK', 'trkn', 'WM/TrackNumber', 'Track'))
)";

// Gives each test its own temporary folder holding copies of the encoded samples, so a test may
// retag or rename them without touching the sources. The name of each copy carries the track
// number, artist and title that the tests later pull out with a format.
class ConvertCommands : public ::testing::Test {
protected:
  void SetUp() override {
    // A missing mutagen skips the test, while a missing velmora-tag fails it on the next line.
    // Both leave SetUp at once, and the test body does not run.
    if (!haveMutagen()) GTEST_SKIP() << "mutagen missing";
    ASSERT_TRUE(std::filesystem::exists(velmoraTag())) << "velmora-tag is not built";
    const std::vector<std::string> sources = {"oggenc.ogg", "lame-id3v2.mp3", "flac.flac", "ffmpeg-aac.m4a",
                                              "ffmpeg-wmav2.wma", "tone-tagged.ape"};
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const std::string source = encodedFile(sources[i]);
      // A sample that could not be obtained comes back as an empty path and is left out, so files
      // may hold fewer than six entries.
      if (source.empty()) continue;
      const std::string extension = sources[i].substr(sources[i].rfind('.'));
      // For i = 0 this gives "01 - The Artist - song NUMBER 1". The " - " separators match the
      // format used by the tests, and the odd letter case gives the case command something to
      // change.
      const std::string name = "0" + std::to_string(i + 1) + " - The Artist - song NUMBER " + std::to_string(i + 1);
      files.push_back(folder.file(name + extension));
      std::filesystem::copy_file(source, files.back());
    }
    // Two files are the least the tests can work with, since they index files[0] and files[1]
    // directly.
    if (files.size() < 2) GTEST_SKIP() << "encoders missing";
  }

  // The arguments are taken by value, so putting the program's path in front leaves the caller's
  // list alone. The result is the exit code that the tests compare.
  int run(std::vector<std::string> args, std::string* output = nullptr) {
    args.insert(args.begin(), velmoraTag());
    return runProgram(args, output);
  }
  // Appends the album after the options, in the order of files. The numbering test relies on that
  // order to predict which file gets which number.
  std::vector<std::string> withFiles(std::vector<std::string> args) const {
    args.insert(args.end(), files.begin(), files.end());
    return args;
  }
  // The paths follow the script on python's command line, so they arrive as sys.argv[1:] and one
  // line comes back for each, in the order given. The exit code is checked with EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  std::string mutagenLines(const std::vector<std::string>& paths) {
    std::vector<std::string> args = {mutagenPython, "-c", readBack};
    args.insert(args.end(), paths.begin(), paths.end());
    std::string out;
    EXPECT_EQ(runProgram(args, &out), 0);
    return out;
  }

  TempFolder folder;
  std::vector<std::string> files;
};

TEST_F(ConvertCommands, AnAlbumFromNamesToTagsAndBack) {
  // Whole contents are kept, not sizes or times, so a dry run that rewrote even one byte would be
  // noticed.
  std::vector<Bytes> before;
  for (const std::string& file : files) before.push_back(readBytes(file));
  std::string out;
  EXPECT_EQ(run(withFiles({"fromname", "--format", "%tracknumber% - %artist% - %title%", "--dry-run"}), &out), 0);
  EXPECT_NE(out.find("TITLE=song NUMBER 1"), std::string::npos) << out;
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(readBytes(files[i]), before[i]) << files[i];

  EXPECT_EQ(run(withFiles({"fromname", "--format", "%tracknumber% - %artist% - %title%"})), 0);
  // Numbering starts at 2, so file i gets i + 2 and the result differs from the number taken from
  // its name. The total added here does not show in the lines read back, as the script cuts text
  // at the "/".
  EXPECT_EQ(run(withFiles({"number", "--start", "2", "--total"})), 0);
  EXPECT_EQ(run(withFiles({"case", "--key", "title", "--mode", "title"})), 0);
  // The search text differs from the stored "The Artist" in case alone, so the replacement to
  // "Band" depends on --ignore-case.
  EXPECT_EQ(run(withFiles({"replace", "--key", "ARTIST", "--from", "the ARTIST", "--to", "Band", "--ignore-case"})), 0);
  std::string expected;
  // For i = 0 the line is "Song Number 1|Band|2": title case from the case command, the artist
  // from replace, the number from --start 2.
  for (std::size_t i = 0; i < files.size(); ++i)
    expected += "Song Number " + std::to_string(i + 1) + "|Band|" + std::to_string(i + 2) + "\n";
  EXPECT_EQ(mutagenLines(files), expected);

  // One name is taken by a file outside the selection: that file stays, the others move.
  std::filesystem::create_directories(folder.file("Band"));
  // This is the name files[1] would get: number 1 + 2 = 3 written as "03", title "Song Number 2",
  // and its own extension. The content "taken" lets the later check tell the two files apart.
  writeBytes(folder.file("Band/03 Song Number 2" + files[1].substr(files[1].rfind('.'))), toBytes("taken"));
  EXPECT_EQ(run(withFiles({"rename", "--format", "%artist%/%tracknumber% %title%"}), &out), 1);
  std::vector<std::string> renamed;
  // Index 1 is the clash and must still be at its old path. Each other file must be reported as
  // "old -> new" and be gone from its old path.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string extension = files[i].substr(files[i].rfind('.'));
    const std::string target = folder.file("Band/0" + std::to_string(i + 2) + " Song Number " + std::to_string(i + 1) + extension);
    if (i == 1) {
      EXPECT_TRUE(std::filesystem::exists(files[i]));
      continue;
    }
    EXPECT_NE(out.find(files[i] + " -> " + target + "\n"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(files[i]));
    renamed.push_back(target);
  }
  EXPECT_EQ(readBytes(folder.file("Band/03 Song Number 2" + files[1].substr(files[1].rfind('.')))), toBytes("taken"));
  // The expected lines leave out index 1 just as renamed does, so both lists stay in step. Reading
  // the moved files also shows that their tags came along.
  expected.clear();
  for (std::size_t i = 0; i < files.size(); ++i)
    if (i != 1) expected += "Song Number " + std::to_string(i + 1) + "|Band|" + std::to_string(i + 2) + "\n";
  EXPECT_EQ(mutagenLines(renamed), expected);
}

TEST_F(ConvertCommands, FilesLeftAsTheyAreGiveExitOne) {
  // "Bonus track" has no " - " in it, so it cannot match the format used below. It is a byte copy
  // of files[0], which the rename at the end needs.
  const std::string stray = folder.file("Bonus track" + files[0].substr(files[0].rfind('.')));
  std::filesystem::copy_file(files[0], stray);
  const Bytes before = readBytes(stray);
  // One file that matches is given with one that does not. The exit code is 1, yet the matching
  // file is still tagged, as the mutagen line shows.
  EXPECT_EQ(run({"fromname", "--format", "%tracknumber% - %artist% - %title%", files[1], stray}), 1);
  EXPECT_EQ(readBytes(stray), before);
  EXPECT_EQ(mutagenLines({files[1]}), "song NUMBER 2|The Artist|02\n");
  // Two files to one name: neither moves.
  EXPECT_EQ(run({"rename", "--format", "%artist%", files[0], stray}), 1);
  EXPECT_TRUE(std::filesystem::exists(files[0]));
  EXPECT_TRUE(std::filesystem::exists(stray));
}

TEST_F(ConvertCommands, UsageErrorsGiveExitTwo) {
  // Each row has one mistake: no --format, an unclosed "%title", a start that is no number, an
  // unknown mode, a missing mode or --to, a regular expression with an open parenthesis, or no
  // file at all.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"rename", files[0]},
                                             {"rename", "--format", "%_% %title%", files[0]},
                                             {"fromname", "--format", "%title", files[0]},
                                             {"number", "--start", "one", files[0]},
                                             {"number", "--format", "%title%", files[0]},
                                             {"case", "--mode", "wavy", files[0]},
                                             {"case", files[0]},
                                             {"replace", "--from", "(", "--to", "x", "--regex", files[0]},
                                             {"replace", "--from", "a", files[0]},
                                             {"number", "--total"}}) {
    // The message reads args[1], so every row needs at least two entries; the shortest ones here
    // have exactly two.
    EXPECT_EQ(run(args), 2) << args[0] << " " << args[1];
  }
}

}  // namespace
