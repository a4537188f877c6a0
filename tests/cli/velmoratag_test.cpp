// velmora-tag as scripts use it: one table of command lines run against the built program, with their
// exit status, standard output and standard error; hostile names and values; --json read back by python3.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "panelsave.h"
#include "../formats/mp4fixtures.h"
#include "../formats/oggfixtures.h"
#include "asffixture.h"
#include "journalfolder.h"
#include "testfiles.h"
#include "core/dispatch.h"

namespace {

// What one run gave back. The status stays -1 unless the program ended by itself with an exit
// code.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string program() {
  const char* folder = std::getenv("VELMORA_BINARY_DIR");
  return std::string(folder != nullptr ? folder : ".") + "/velmora-tag";
}

// Reads in binary mode, so stray bytes and line ends come through unchanged. A file that cannot be
// opened gives an empty string.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs velmora-tag in the folder, in UTC, with its two outputs caught in files.
ToolRun runTool(const std::string& folder, const std::vector<std::string>& args) {
  // The two output files lie beside the folder, not in it, so they do not turn up when a test
  // lists ".". The child opens them before its chdir, so a relative folder would still lead to the
  // same files.
  const std::string outPath = folder + "/../out.txt", errPath = folder + "/../err.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    // The command lines use relative names, which makes the expected output independent of where
    // the temporary folder is. Failing to enter the folder ends the child with 127, as a failed
    // execv does.
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::setenv("TZ", "UTC", 1);
    // argv needs writable pointers that stay valid until execv, so the program's path is held in a
    // local string. The child has its own copy of the memory, and the test's strings are not
    // affected.
    std::string name = program();
    std::vector<char*> argv{name.data()};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which matches none of the statuses expected in the tables.
  // The files are read after the wait, when the output is complete.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, contentOf(outPath), contentOf(errPath)};
}

// The bytes FF and FE never occur in valid UTF-8. The plain output must pass them on unchanged,
// while the JSON output has to describe them in another way.
const std::string badName = "bad\xFF\xFE.mp3";
constexpr std::time_t fixedTime = 1700000000;  // 2023-11-14T22:13:20Z

// Builds one music folder with awkward names and values for each test. The tests run the tool with
// this folder as its current directory and keep their own extra files in root, outside the
// listing.
class VelmoraTag : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(program())) << program() << " is not built";
    std::filesystem::create_directory(dir);
    // The values hold a real tab, a line break and a backslash, the characters that line-based
    // output has to escape: the tab is expected as "\t" and the backslash as two.
    tagged("plain.mp3", "Tab\there", "Line\nbreak\\back");
    // A name with a leading dash is taken for an option unless "--" comes before it; the table
    // tries it both ways.
    tagged("-dash.mp3", "Dash", "");
    tagged("tab\tname.mp3", "", "");
    tagged("nl\nname.mp3", "", "");
    tagged(badName, "Bad", "");
    std::filesystem::create_directories(dir + "/sub");
    oggfixture::StreamLayout ogg;
    ogg.comment = oggfixture::commentHeader("Vendor", {"TITLE=Inner"});
    writeBytes(dir + "/sub/inner.ogg", oggfixture::vorbisFile(ogg));
    // The link leads back to the folder above it. A recursive listing that followed it would show
    // the same files again below sub/loop, and the expected output has no such lines.
    std::filesystem::create_directory_symlink("..", dir + "/sub/loop");
    writeBytes(dir + "/notes.txt", toBytes("text"));
    // Neither this empty file nor notes.txt appears in the expected listings, while junk.wma
    // appears with empty fields: a file with a known extension and unreadable content is still
    // listed.
    writeBytes(dir + "/empty.mp3", {});
    writeBytes(dir + "/junk.wma", toBytes(std::string(4000, 'J')));
    // Times are set after the last write, since writing would renew them. The iterator does not
    // enter linked directories by default, so the loop link does not make it run on.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      const utimbuf times{fixedTime, fixedTime};
      ::utime(entry.path().c_str(), &times);
    }
  }

  // The audio part is 3000 filler bytes, which is why these files are expected with a duration of
  // 0:00. The tag is written in-process, so the starting state does not depend on the command
  // being tested.
  void tagged(const std::string& name, const std::string& title, const std::string& artist) {
    writeBytes(dir + "/" + name, toBytes(std::string(3000, 'x')));
    audiotag tag;
    tag.Title = title;
    tag.Artist = artist;
    ASSERT_TRUE(savePanelTexts(dir + "/" + name, tag)) << name;
  }

  TempFolder root;
  // The initializer uses root, so root must stay declared before it: members are initialized in
  // the order of their declaration.
  const std::string dir = root.file("music");
  TagDispatch dispatch;
};

// The four extended fields, shown behind the eight for a row that has them.
std::string extendedFields(const std::string& albumArtist = "", const std::string& disc = "",
                           const std::string& composer = "", const std::string& trackTotal = "") {
  // The values are placed in the text as they are, so callers pass them already escaped, as in
  // "Band\\tA" for a value with a real tab.
  return "AlbumArtist=" + albumArtist + "\nDisc=" + disc + "\nComposer=" + composer + "\nTrackTotal=" + trackTotal +
         "\n";
}

// The eight fields, then the four extended ones.
std::string fields(const std::string& title, const std::string& artist, const std::string& album = "") {
  return "Title=" + title + "\nArtist=" + artist + "\nAlbum=" + album +
         "\nTrack=\nYear=\nGenre=\nComment=\nCopyright=\n" + extendedFields();
}

}  // namespace

// The rows run in order on the same files, so a later row sees what an earlier one changed. The
// last row shows plain.mp3 empty because the row before it removed the tag; a row put in between
// must allow for that.
TEST_F(VelmoraTag, CommandLinesTheirOutputsAndExitStatus) {
  const std::string date = "\t2023-11-14\n";
  // The columns are name, title, artist, duration and date, split by tabs, with the names in byte
  // order. For -r the line of sub/inner.ogg is put in just before "tab", because "s" sorts before
  // "t".
  const std::string listed = "-dash.mp3\tDash\t\t0:00" + date + "bad\xFF\xFE.mp3\tBad\t\t0:00" + date +
                             "junk.wma\t\t\t0:00" + date + "nl\\nname.mp3\t\t\t0:00" + date + "plain.mp3\tTab\\there\tLine\\nbreak\\\\back\t0:00" +
                             date + "tab\\tname.mp3\t\t\t0:00" + date;
  // The rows also fix how several files behave: an error on one does not stop the others, but
  // makes the status 1. In the show row with three names, the one readable file is still printed.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // compared whole, except for usage errors (status 2), whose text is the usage
  } cases[] = {
      {{"--version"}, 0, "velmora-tag " VELMORA_VERSION "\n", ""},
      {{}, 2, "", ""},
      {{"frobnicate", "x"}, 2, "", ""},
      {{"show", "--bogus", "plain.mp3"}, 2, "", ""},
      {{"show", "-dash.mp3"}, 2, "", ""},
      {{"save", "plain.mp3", "--title"}, 2, "", ""},
      {{"list", "-r", "a", "b"}, 2, "", ""},
      {{"show", "-r", "plain.mp3"}, 2, "", ""},
      {{"list", "."}, 0, listed, ""},
      {{".", "list"}, 2, "", ""},
      {{"list", "-r", "."}, 0, listed.substr(0, listed.find("tab\\t")) + "sub/inner.ogg\tInner\t\t0:03" + date +
                                      listed.substr(listed.find("tab\\t")), ""},
      {{"list", "plain.mp3"}, 1, "", "velmora-tag: Cannot read the folder plain.mp3: Not a directory\n"},
      {{"show", "--", "-dash.mp3"}, 0, fields("Dash", ""), ""},
      {{"show", "plain.mp3", "notes.txt", "missing.mp3"}, 1, fields("Tab\\there", "Line\\nbreak\\\\back") + "\n\n",
       "velmora-tag: Unsupported file type: notes.txt\nvelmora-tag: Cannot open the file missing.mp3\n"},
      {{"show", "tab\tname.mp3", badName}, 0, fields("", "") + "\n" + fields("Bad", ""), ""},
      {{"save", "--album=A=B", "--", "-dash.mp3", badName}, 0,
       fields("Dash", "", "A=B") + "\n" + fields("Bad", "", "A=B"), ""},
      {{"save", "junk.wma", "--title", "-x"}, 1, "", "velmora-tag: Could not save Tags!\n"},
      {{"save", "gone.wma", "--title", "x"}, 1, "", "velmora-tag: The file\ngone.wma\ndoes'nt exists!\n"},
      {{"save", "gone.mp3", "--title", "x"}, 1, "", "velmora-tag: Can not save tag to the file: gone.mp3\n"},
      {{"remove", "junk.wma"}, 1, "", "velmora-tag: Could not save Tags!\n"},
      {{"remove", "notes.txt", "gone.mp3"}, 1, "",
       "velmora-tag: Unsupported file type: notes.txt\nvelmora-tag: Can not remove tag from the file: gone.mp3\n"},
      {{"remove", "plain.mp3", "--", "-dash.mp3"}, 0, "", ""},
      {{"show", "plain.mp3"}, 0, fields("", ""), ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " [" + arg + "]";
    SCOPED_TRACE("velmora-tag" + line);
    const ToolRun run = runTool(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    // For a usage error the text may change as long as it contains the usage line. Standard output
    // is compared whole in every row, so it must be empty for these errors.
    if (c.status == 2) EXPECT_NE(run.err.find("usage: velmora-tag"), std::string::npos) << run.err;
    else EXPECT_EQ(run.err, c.err);
  }
}

// The rows added beside the first four answer the same commands, under each of their extensions.
TEST_F(VelmoraTag, LaterRowsSaveShowListAndRemove) {
  // A folder of its own keeps these files out of the listing in "music" and lets the line count at
  // the end be exact.
  const std::string folder = root.file("later");
  std::filesystem::create_directory(folder);
  // The upper-case ".M4B" checks that the extension is recognized without regard to case.
  for (const char* name : {"a.m4a", "b.M4B", "c.mp4"}) writeBytes(folder + "/" + name, mp4fixture::file({}));
  // Each save names some fields and expects the others to stay, so "Old artist" must survive both
  // saves. Options are given before and after the file name to show that either order works.
  for (const char* name : {"a.m4a", "b.M4B", "c.mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(runTool(folder, {"show", name}).out, fields("Old title", "Old artist"));
    EXPECT_EQ(runTool(folder, {"save", name, "--title", "New", "--album", "A"}).out, fields("New", "Old artist", "A"));
    EXPECT_EQ(runTool(folder, {"save", "--no-verify", name, "--title", "Unchecked"}).out,
              fields("Unchecked", "Old artist", "A"));
    EXPECT_EQ(runTool(folder, {"remove", name}).status, 0);
    EXPECT_EQ(runTool(folder, {"show", name}).out, fields("", ""));
  }
  const ToolRun listed = runTool(folder, {"list", "."});
  EXPECT_EQ(listed.status, 0);
  // One line for each of the three files and none besides; a heading or an empty line would raise
  // the count.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 3) << listed.out;
  // The title and artist are empty after remove, yet the duration is still 0:03, so removing the
  // tag left the length readable.
  EXPECT_NE(listed.out.find("a.m4a\t\t\t0:03\t"), std::string::npos) << listed.out;
}

TEST_F(VelmoraTag, HelpGoesToStandardOutput) {
  const ToolRun run = runTool(dir, {"list", "--help"});
  EXPECT_EQ(run.status, 0);
  // The text must begin with the usage of the list command itself, which a general usage text
  // without the command's name would not satisfy.
  EXPECT_EQ(run.out.rfind("usage: velmora-tag list", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST_F(VelmoraTag, JsonReadsBackWithEveryNameAndValue) {
  // Python's parser judges the JSON independently of the tool's own code. Without it the test is
  // skipped, not failed.
  if (!haveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  const ToolRun listed = runTool(dir, {"list", "--json", "-r", "."});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const ToolRun shown = runTool(dir, {"show", "--json", "plain.mp3", badName, "nl\nname.mp3"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The files go to root and not to the music folder, whose content is what the listing describes.
  writeBytes(root.file("list.json"), toBytes(listed.out));
  writeBytes(root.file("show.json"), toBytes(shown.out));
  // Each object's file name as bytes (from file_bytes when given), then its fields, one line each.
  const std::string script =
      "import json, sys, urllib.parse\n"
      "for name in sys.argv[1:]:\n"
      "  for o in json.load(open(name, encoding='utf-8')):\n"
      "    raw = urllib.parse.unquote_to_bytes(o['file_bytes']) if 'file_bytes' in o else o['file'].encode()\n"
      "    rest = {k: v for k, v in o.items() if k not in ('file', 'file_bytes')}\n"
      "    print(repr(raw), json.dumps(rest, sort_keys=True))\n";
  std::string out;
  ASSERT_EQ(runProgram({"python3", "-c", script, root.file("list.json"), root.file("show.json")}, &out), 0) << out;
  // The title and artist come in as finished JSON strings, quotes included. The keys stand in
  // alphabetical order because the script dumps them sorted, and the time is fixedTime written in
  // UTC.
  auto listRow = [](const std::string& title, const std::string& artist, int duration) {
    return R"({"artist": )" + artist + R"(, "duration": )" + std::to_string(duration) +
           R"(, "modified": "2023-11-14T22:13:20+00:00", "title": )" + title + "}";
  };
  // All twelve text fields are present even when empty, again sorted by key. That is why
  // albumartist comes right after album, and not with the other extended fields as in the tool's
  // output.
  auto showRow = [](const std::string& title, const std::string& artist) {
    return R"({"album": "", "albumartist": "", "artist": )" + artist +
           R"(, "comment": "", "composer": "", "copyright": "", "disc": "", "genre": "", "title": )" + title +
           R"(, "track": "", "tracktotal": "", "year": ""})";
  };
  // The first seven lines come from the recursive listing, in its order, and the last three from
  // show, in the order of the arguments. Names are printed by python's repr of the bytes, hence
  // the doubled backslashes in "\\xff".
  const std::string expected = "b'-dash.mp3' " + listRow("\"Dash\"", "\"\"", 0) + "\n" +
                               "b'bad\\xff\\xfe.mp3' " + listRow("\"Bad\"", "\"\"", 0) + "\n" +
                               "b'junk.wma' " + listRow("\"\"", "\"\"", 0) + "\n" +
                               "b'nl\\nname.mp3' " + listRow("\"\"", "\"\"", 0) + "\n" +
                               "b'plain.mp3' " + listRow(R"("Tab\there")", R"("Line\nbreak\\back")", 0) + "\n" +
                               "b'sub/inner.ogg' " + listRow("\"Inner\"", "\"\"", 3) + "\n" +
                               "b'tab\\tname.mp3' " + listRow("\"\"", "\"\"", 0) + "\n" +
                               "b'plain.mp3' " + showRow(R"("Tab\there")", R"("Line\nbreak\\back")") + "\n" +
                               "b'bad\\xff\\xfe.mp3' " + showRow("\"Bad\"", "\"\"") + "\n" +
                               "b'nl\\nname.mp3' " + showRow("\"\"", "\"\"") + "\n";
  EXPECT_EQ(out, expected);
  // Checks the raw text, which the parsed form hides: each of the two stray bytes becomes one
  // replacement character in "file", while "file_bytes" keeps them as %FF%FE. Only the second lets
  // a script get the real name back.
  EXPECT_NE(listed.out.find("\"file\": \"bad\xEF\xBF\xBD\xEF\xBF\xBD.mp3\", \"file_bytes\": \"bad%FF%FE.mp3\""),
            std::string::npos)
      << "JSON text is UTF-8: stray bytes show as U+FFFD beside file_bytes";
}

// Only the given extended fields change; a save of other fields keeps the track total ("3/12").
TEST_F(VelmoraTag, ExtendedFieldsSavedShownAndKept) {
  // Track shows 3 without its total even though the tag holds both; the total has its own line,
  // TrackTotal.
  const std::string eight = "Title=Tab\\there\nArtist=Line\\nbreak\\\\back\nAlbum=\nTrack=3\nYear=\nGenre=\nComment=\nCopyright=\n";
  // The rows build on one another. The row with " 4/10 " must give track 4 and total 10 with the
  // spaces dropped, and the row after it sets 3/12 again. The refused rows "abc", "3/x" and "/12"
  // follow, and none of them may change that.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"save", "plain.mp3", "--track", "3", "--album-artist", "Band\tA", "--disc=1/2", "--composer", "C",
        "--track-total", "12"},
       0, eight + extendedFields("Band\\tA", "1/2", "C", "12"), ""},
      {{"save", "plain.mp3", "--title", "Tab\there"}, 0, eight + extendedFields("Band\\tA", "1/2", "C", "12"), ""},
      {{"save", "plain.mp3", "--composer", ""}, 0, eight + extendedFields("Band\\tA", "1/2", "", "12"), ""},
      {{"show", "plain.mp3"}, 0, eight + extendedFields("Band\\tA", "1/2", "", "12"), ""},
      {{"show", "--disc", "2", "plain.mp3"}, 2, "", ""},
      // A number and a total in one, as tags store them; a text that is no number writes nothing.
      {{"save", "plain.mp3", "--track", " 4/10 "}, 0,
       eight.substr(0, eight.find("Track=")) + "Track=4\nYear=\nGenre=\nComment=\nCopyright=\n" +
           extendedFields("Band\\tA", "1/2", "", "10"),
       ""},
      {{"save", "plain.mp3", "--track", "3/12"}, 0, eight + extendedFields("Band\\tA", "1/2", "", "12"), ""},
      {{"save", "plain.mp3", "--track", "abc"}, 2, "", ""},
      {{"save", "plain.mp3", "--track", "3/x"}, 2, "", ""},
      {{"save", "plain.mp3", "--track=/12"}, 2, "", ""},
      {{"save", "notes.txt", "--disc", "2"}, 1, "", "velmora-tag: Unsupported file type: notes.txt\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " [" + arg + "]";
    SCOPED_TRACE("velmora-tag" + line);
    const ToolRun run = runTool(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    if (c.status == 2) EXPECT_NE(run.err.find("usage: velmora-tag"), std::string::npos) << run.err;
    else EXPECT_EQ(run.err, c.err);
  }
  const ToolRun shown = runTool(dir, {"show", "--json", "plain.mp3"});
  // Reads the state after the whole table, so a refused row that had still written something would
  // show up here. In the raw literal "\t" is a backslash and a letter, the JSON escape for the
  // tab.
  EXPECT_NE(shown.out.find(R"("albumartist": "Band\tA", "disc": "1/2", "composer": "", "tracktotal": "12"})"),
            std::string::npos)
      << shown.out;
}

// A save that the file's row cannot store whole is refused before anything is written.
TEST_F(VelmoraTag, ASaveTheRowCannotStoreWholeWritesNothing) {
  const std::string folder = root.file("whole");
  std::filesystem::create_directory(folder);
  writeBytes(folder + "/a.wma", asf::typicalFile());
  writeBytes(folder + "/b.m4a", mp4fixture::file({}));
  // In the first row the title could be stored and the total could not. Comparing the whole file
  // shows that the part which would fit is not written on its own either.
  const struct Case {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"save", "a.wma", "--title", "New", "--track", "3/12"}, "a.wma"},
      {{"save", "a.wma", "--track-total", "12"}, "a.wma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Bytes before = readBytes(folder + "/" + c.file);
    const ToolRun run = runTool(folder, c.args);
    EXPECT_EQ(run.status, 1);
    // The message names the key and the file, and is the same whether the total came from "3/12"
    // or from --track-total.
    EXPECT_EQ(run.err, "velmora-tag: The tag of the file has no place for TRACKTOTAL: " + c.file + "\n");
    EXPECT_EQ(readBytes(folder + "/" + c.file), before);
  }
  // A track that is no number is a mistake in the command line, so the status is 2 and not 1,
  // although this kind of file could hold a track.
  const ToolRun refused = runTool(folder, {"save", "b.m4a", "--track", "three"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--track"), std::string::npos) << refused.err;
}

// Two saves of different fields at the same moment: the second reads what the first wrote, under the
// same lock, so both changes land.
TEST_F(VelmoraTag, TwoSavesAtOnceBothLand) {
  const std::string file = dir + "/sub/inner.ogg";
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // O_CLOEXEC matters here: a flock lasts until every copy of the descriptor is closed, and each
    // forked child inherits one. Closing them at exec leaves the test's own copy as the last, so
    // its close lets the lock go.
    const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock is taken before the savers start, so neither can get ahead. Without it one save
    // could be finished before the other began, and the round would prove nothing.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The round's number is part of both values, so what an earlier round wrote cannot pass for a
    // change that was lost in this one.
    const std::string title = "Title " + std::to_string(round), artist = "Artist " + std::to_string(round);
    std::vector<pid_t> savers;
    for (const auto& [option, value] : {std::pair{"--title", title}, std::pair{"--artist", artist}}) {
      const pid_t child = ::fork();
      if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        std::string name = program();
        // execv wants writable text, so the child copies each argument into a string of its own,
        // which lives until the program is replaced.
        std::string command = "save", path = file, optionText = option, valueText = value;
        char* argv[] = {name.data(), command.data(), path.data(), optionText.data(), valueText.data(), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
      }
      savers.push_back(child);
    }
    // Both are waiting for the lock when it is let go.
    ::usleep(200'000);
    ::close(held);
    // Both must succeed: a save that gave up on finding the file locked would end with another
    // status.
    for (const pid_t saver : savers) {
      int status = 0;
      ::waitpid(saver, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The tag is read in the test process by the library, after both savers have ended. Either
    // field with an old value means one save wrote over the other.
    audiotag tag;
    ASSERT_TRUE(dispatch.readTag(file, tag));
    EXPECT_EQ(tag.Title, title);
    EXPECT_EQ(tag.Artist, artist);
  }
}

// Every key of a file: set with several values, added to, removed, shown as lines and as JSON, copied
// to a file of another format, exported and imported back.
TEST_F(VelmoraTag, EveryKeySetShownCopiedExportedAndImported) {
  // Runs a command that has to succeed and hands back its output. A failure is recorded with the
  // command's name, and the test goes on, since a lambda that returns a value cannot use ASSERT.
  const auto ok = [&](const std::vector<std::string>& args) {
    const ToolRun run = runTool(dir, args);
    EXPECT_EQ(run.status, 0) << args.front() << ": " << run.err;
    return run.out;
  };
  // "ARTIST" and "artist" are one key, so the second --set gives it another value instead of
  // replacing the first. "My Key=x=y" is split at the first "=", which leaves "x=y" as the value.
  ok({"save", "plain.mp3", "--set", "ARTIST=A1", "--set", "artist=A2", "--set", "BPM=120", "--set=My Key=x=y"});
  // --add puts A3 behind the two values already there. --unset is given in lower case and must
  // still remove BPM.
  ok({"save", "plain.mp3", "--add", "ARTIST=A3", "--unset", "bpm"});
  const std::string shown = ok({"show", "--all", "plain.mp3"});
  EXPECT_NE(shown.find("ARTIST=A1\nARTIST=A2\nARTIST=A3\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("MY KEY=x=y\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("TITLE=Tab\\there\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("BPM="), std::string::npos) << shown;

  // With two files each block has a heading, and an empty line stands before the second one, so
  // the blocks can be told apart.
  const std::string both = ok({"show", "--all", "plain.mp3", "sub/inner.ogg"});
  EXPECT_EQ(both.rfind("==> plain.mp3 <==\n", 0), 0u) << both;
  EXPECT_NE(both.find("\n\n==> sub/inner.ogg <==\nTITLE=Inner\n"), std::string::npos) << both;

  const std::string json = ok({"show", "--all", "--json", "plain.mp3"});
  EXPECT_NE(json.find(R"("ARTIST": ["A1", "A2", "A3"])"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("pictures": [])"), std::string::npos) << json;
  // export must print exactly what show --all --json prints, so the two commands cannot drift
  // apart in format.
  EXPECT_EQ(ok({"export", "--json", "plain.mp3"}), json);

  // Copying goes from MP3 to Ogg and replaces the old title "Inner" instead of adding to it, which
  // the last check of this step confirms.
  ok({"copy", "plain.mp3", "sub/inner.ogg"});
  const std::string copied = ok({"show", "--all", "sub/inner.ogg"});
  EXPECT_NE(copied.find("ARTIST=A1\nARTIST=A2\nARTIST=A3\n"), std::string::npos) << copied;
  EXPECT_NE(copied.find("TITLE=Tab\\there\n"), std::string::npos) << copied;
  EXPECT_EQ(copied.find("TITLE=Inner"), std::string::npos) << copied;

  // A tag's value may be a list or, as for MOOD, a plain string, and an empty list is accepted
  // too. Keys the file does not name, such as MY KEY, are expected to stay.
  writeBytes(dir + "/edits.json",
             toBytes(R"([{"file": "plain.mp3", "tags": {"ALBUM": ["Imported \u00c4"], "ARTIST": [], "MOOD": "calm"}},
                         {"file": "sub/inner.ogg", "tags": {"TITLE": ["One", "Two"]}}])"));
  ok({"import", "--json", "edits.json"});
  const std::string imported = ok({"show", "--all", "plain.mp3", "sub/inner.ogg"});
  EXPECT_NE(imported.find("ALBUM=Imported \xC3\x84\n"), std::string::npos) << imported;
  EXPECT_NE(imported.find("MOOD=calm\n"), std::string::npos) << imported;
  EXPECT_NE(imported.find("MY KEY=x=y\n"), std::string::npos) << "keys not named stay: " << imported;
  EXPECT_NE(imported.find("TITLE=One\nTITLE=Two\n"), std::string::npos) << imported;
  EXPECT_EQ(imported.find("ARTIST=A1\nARTIST=A2\nARTIST=A3\n==>"), std::string::npos) << imported;
}

TEST_F(VelmoraTag, WholeTagCommandsRefuseWhatTheyCannotDo) {
  const std::string folder = root.file("refused");
  std::filesystem::create_directory(folder);
  writeBytes(folder + "/a.wma", asf::typicalFile());
  // bad.json is valid JSON with a number where text is needed, while broken.json breaks off in the
  // middle. The two give different messages: one names the entry, the other says that the text is
  // not JSON.
  writeBytes(folder + "/bad.json", toBytes(R"([{"file": "a.wma", "tags": {"TITLE": 3}}])"));
  writeBytes(folder + "/broken.json", toBytes(R"([{"file": )"));
  const Bytes before = readBytes(folder + "/a.wma");
  // Status 2 is for a command line that makes no sense, such as a key without "=" or an option of
  // another command. Status 1 is for a proper command that the file or the JSON content does not
  // allow.
  const struct Case {
    std::vector<std::string> args;
    int status;
    std::string errPart;  // a part of standard error: the option or the key it names
  } cases[] = {
      {{"save", "a.wma", "--set", "NOEQUALS"}, 2, "--set"},
      {{"save", "a.wma", "--set", "=x"}, 2, "--set"},
      {{"save", "a.wma", "--unset", "A=B"}, 2, "--unset"},
      {{"show", "--all", "--pictures", "a.wma"}, 2, "--pictures"},
      {{"show", "--no-verify", "a.wma"}, 2, "--no-verify"},
      {{"export", "--json", "--no-verify", "a.wma"}, 2, "--no-verify"},
      {{"show", "--set", "A=B", "a.wma"}, 2, "--set"},
      {{"export", "a.wma"}, 2, "--json"},
      {{"import", "--json", "bad.json", "broken.json"}, 2, "import"},
      {{"copy", "a.wma"}, 2, "copy"},
      {{"save", "a.wma", "--title", "New", "--set", "TRACKTOTAL=12"}, 1, "TRACKTOTAL"},
      {{"import", "--json", "bad.json"}, 1, "entry 1"},
      {{"import", "--json", "broken.json"}, 1, "not JSON"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " [" + arg + "]";
    SCOPED_TRACE("velmora-tag" + line);
    const ToolRun run = runTool(folder, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    // Checked after every row, so a refusal that came after a partial write would be tied to the
    // command that caused it.
    EXPECT_EQ(readBytes(folder + "/a.wma"), before);
  }
}

// Each run is a process of its own, as after a restart: undo takes back the saves one by one, newest
// first, and refuses a file another program wrote since.
TEST_F(VelmoraTag, UndoAndHistoryOutliveTheSavingProcess) {
  const JournalFolder journal;
  // Three changes, each made by its own process. The remove counts as one as well, so the first
  // undo below brings back the tag as the second save left it.
  ASSERT_EQ(runTool(dir, {"save", "plain.mp3", "--title", "One"}).status, 0);
  ASSERT_EQ(runTool(dir, {"save", "plain.mp3", "--title", "Two", "--album", "A"}).status, 0);
  ASSERT_EQ(runTool(dir, {"remove", "plain.mp3"}).status, 0);
  const ToolRun history = runTool(dir, {"history", "plain.mp3"});
  EXPECT_EQ(history.status, 0);
  // One line for each change, beginning with the file's name. The second save changed two keys,
  // and its line ends in "TITLE, ALBUM".
  ASSERT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 3) << history.out;
  EXPECT_EQ(history.out.rfind("plain.mp3\t", 0), 0u) << history.out;
  EXPECT_NE(history.out.find("\tTITLE, ALBUM\n"), std::string::npos) << history.out;

  // The titles are those expected after each undo. Undoing the remove gives "Two", undoing the
  // second save gives "One", and undoing the first gives the title from SetUp, shown with its tab
  // escaped.
  for (const std::string title : {"Two", "One", "Tab\\there"}) {
    const ToolRun undone = runTool(dir, {"undo", "plain.mp3"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(runTool(dir, {"show", "plain.mp3"}).out.rfind("Title=" + title + "\n", 0), 0u) << title;
  }
  // With the three changes taken back, a fourth undo fails with a message, and the history of the
  // file prints nothing.
  const ToolRun nothingLeft = runTool(dir, {"undo", "plain.mp3"});
  EXPECT_EQ(nothingLeft.status, 1);
  EXPECT_NE(nothingLeft.err.find("No save of the file is kept to undo"), std::string::npos) << nothingLeft.err;
  EXPECT_EQ(runTool(dir, {"history", "plain.mp3"}).out, "");

  ASSERT_EQ(runTool(dir, {"save", "--title", "Ours", "--", "-dash.mp3"}).status, 0);
  Bytes changed = readBytes(dir + "/-dash.mp3");
  // One byte added after the save stands for a write by another program. Undoing over it would
  // lose that change, so the tool must refuse and leave the file as it is, the added byte
  // included.
  changed.push_back('!');
  writeBytes(dir + "/-dash.mp3", changed);
  const ToolRun refused = runTool(dir, {"undo", "--", "-dash.mp3"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("changed after its last save"), std::string::npos) << refused.err;
  EXPECT_EQ(readBytes(dir + "/-dash.mp3"), changed);
}
