// velmora-tag save killed (SIGKILL) at each file step it takes, in place and rewriting, on a file
// alone and on one with two hard links: the next command (list) puts the file right from the
// journal, exactly old or exactly new, with nothing left beside it and an empty journal; recover
// --dry-run tells what recover then does, and changes nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "journalfolder.h"
#include "sampleregistry.h"

namespace {

// Builds the path of either program, the plain velmora-tag or the stoppable one, in the folder
// named by VELMORA_BINARY_DIR, or in the current directory when that is unset.
std::string builtProgram(const std::string& name) {
  const char* folder = std::getenv("VELMORA_BINARY_DIR");
  return std::string(folder != nullptr ? folder : ".") + "/" + name;
}

// Runs velmora-tag-stoppable with the arguments, stopped just before the step and killed there; false
// when it ended before it came to the step.
bool killedAtStep(const std::vector<std::string>& args, long step) {
  // The step number is set in the child's environment alone, so the test process and later runs do
  // not inherit it.
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("VELMORA_STOP_AT_STEP", std::to_string(step).c_str(), 1);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    // The argument strings must stay alive until execv, and argv has to end in a null pointer. The
    // const_cast is there because execv takes pointers to non-const char, though it does not
    // change the text.
    std::string program = builtProgram("velmora-tag-stoppable");
    std::vector<char*> argv{program.data()};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // WUNTRACED makes waitpid return when the child stops as well as when it ends. Without it the
  // wait would hang on a stopped child that nobody continues.
  int status = 0;
  ::waitpid(child, &status, WUNTRACED);
  // A child that was not stopped has ended and has already been collected by the wait above, so
  // there is nothing left to kill. A failed execv, exit code 127, comes out here as false too.
  if (!WIFSTOPPED(status)) return false;
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  // SIGKILL ends a stopped process without continuing it, so no further step of the save is run.
  // The second wait has collected the child, so the caller sees the files as the kill left them.
  return true;
}

// The standard error of a velmora-tag run.
std::string errorsOf(const std::vector<std::string>& args, const TempFolder& scratch) {
  // The shell gets the program as $0 and the arguments as "$@", so they reach it unchanged without
  // quoting of their own. Only the scratch path is written into the script text.
  std::vector<std::string> line{"sh", "-c", "\"$0\" \"$@\" 2>\"" + scratch.file("errors") + "\" >/dev/null",
                                builtProgram("velmora-tag")};
  line.insert(line.end(), args.begin(), args.end());
  // The exit status is dropped on purpose of the interface: callers get just the error text. The
  // redirection truncates the file, so it holds the output of this run alone.
  runProgram(line);
  const Bytes errors = readBytes(scratch.file("errors"));
  return std::string(errors.begin(), errors.end());
}

// One save to be killed: row and sample select the starting file through sampleNamed, hardLinked
// adds a second name for it, and options follow the path on the command line.
struct KilledSave {
  const char* name;
  const char* row;
  const char* sample;
  bool hardLinked;
  std::vector<std::string> options;
};

const KilledSave killedSaves[] = {
    {"MP3 title in place", "mp3", "tagged-2048.mp3", false, {"--title", "Killed"}},
    {"MP3 long comment, rewritten", "mp3", "tagged-2048.mp3", false, {"--comment", std::string(5000, 'c')}},
    {"MP3 long comment, over two hard links", "mp3", "tagged-2048.mp3", true, {"--comment", std::string(5000, 'c')}},
    {"APE tag at the end, shorter", "ape", "tone-tagged.ape", false, {"--title", "", "--artist", ""}},
    {"FLAC padding in place", "flac", "flac.flac", false, {"--title", "Killed"}},
    {"M4A in place, two hard links", "m4a", "ffmpeg-aac.m4a", true, {"--title", "Killed"}},
};

// The row's sample of that name; empty when it could not be made.
Sample sampleNamed(const std::string& settingsKey, const std::string& name) {
  // The first sample that matches both the row's settings key and the name is returned. With no
  // match the result is an empty Sample, which callers detect by its empty bytes.
  for (const RowDeclaration* row : declaredRows())
    if (row->settingsKey == settingsKey)
      for (const Sample& sample : samplesFor(*row))
        if (sample.name == name) return sample;
  return {};
}

TEST(KilledSave, TheNextCommandPutsTheFileRight) {
  ASSERT_TRUE(std::filesystem::exists(builtProgram("velmora-tag-stoppable"))) << "velmora-tag-stoppable is not built";
  // One journal serves all the cases. Each killed save must leave it empty again, or its record
  // would be counted in the next step.
  const JournalFolder journal;
  const TempFolder scratch;
  for (const KilledSave& test : killedSaves) {
    SCOPED_TRACE(test.name);
    const Sample sample = sampleNamed(test.row, test.sample);
    if (sample.bytes.empty()) {
      ADD_FAILURE() << "no sample " << test.sample << " of the row " << test.row;
      continue;
    }
    const TempFolder folder;
    const std::string path = folder.file(sample.name), link = folder.file("link");
    std::vector<std::string> save{"save", path};
    save.insert(save.end(), test.options.begin(), test.options.end());
    // Puts the starting state back before each attempt. The link goes first because
    // create_hard_link fails on an existing name, and it is made anew since a save may have left
    // the two names on different files.
    const auto place = [&] {
      std::filesystem::remove(link);
      writeBytes(path, sample.bytes);
      if (test.hardLinked) std::filesystem::create_hard_link(path, link);
    };
    place();
    // A run of the plain program to its end supplies the "exactly new" bytes. The comparison after
    // each kill needs the stoppable program to write the same bytes for the same arguments.
    std::vector<std::string> cleanSave{builtProgram("velmora-tag")};
    cleanSave.insert(cleanSave.end(), save.begin(), save.end());
    ASSERT_EQ(runProgram(cleanSave), 0);
    const Bytes renewed = readBytes(path);
    // If the save changed nothing, old and new would be the same and the checks below would prove
    // nothing.
    ASSERT_NE(renewed, sample.bytes);
    std::vector<std::string> names{sample.name};
    if (test.hardLinked) names.push_back("link");
    std::sort(names.begin(), names.end());

    int putRight = 0;
    long step = 1;
    // The file is put back after each kill and before the step goes up. The loop ends when the
    // save finishes before reaching the step, so the file then holds a completed save, which the
    // last check of the case reads.
    for (place(); killedAtStep(save, step); place(), ++step) {
      SCOPED_TRACE("killed before step " + std::to_string(step));
      // With an empty journal the list command is not run, and the file must already be wholly old
      // or new. Otherwise an error line with the program's prefix counts as one repair reported.
      if (!journal.files().empty())
        putRight += errorsOf({"list", folder.path()}, scratch).find("velmora-tag: ") != std::string::npos;
      const Bytes file = readBytes(path);
      EXPECT_TRUE(file == sample.bytes || file == renewed) << "neither old nor new: size " << file.size();
      EXPECT_EQ(folderNames(folder.path()), names) << "a file was left beside it";
      if (test.hardLinked) {
        // Both names must show the same bytes; a repair that replaced one name would leave the
        // other with different content.
        EXPECT_EQ(readBytes(link), file) << "the links split";
      }
      EXPECT_EQ(journal.files(), std::vector<std::string>{}) << "a record stayed in the journal";
    }
    // At the end step is the first one the save did not reach, so a value above 5 means it was
    // killed at least five times.
    EXPECT_GT(step, 5) << "the save took too few steps to be killed in its writing";
    EXPECT_GT(putRight, 0) << "no kill left anything for the next command to put right";
    EXPECT_EQ(readBytes(path), renewed) << "the save run to its end";
  }
}

TEST(KilledSave, RecoverDryRunTellsWhatRecoverDoes) {
  const JournalFolder journal;
  const TempFolder folder, scratch;
  const Sample sample = sampleNamed("mp3", "tagged-2048.mp3");
  ASSERT_FALSE(sample.bytes.empty());
  const std::string path = folder.file(sample.name);
  // Killed at the steps from the end of its reading on, until one leaves a change in place half done.
  std::string told;
  // told stays empty until recover has run, so the loop goes on through the steps until a kill
  // leaves the wanted state. If the save finishes first, the assertion ends the test.
  for (long step = 1; told.empty(); ++step) {
    writeBytes(path, sample.bytes);
    ASSERT_TRUE(killedAtStep({"save", path, "--title", "Killed"}, step)) << "no kill left a change in place half done";
    // Unchanged bytes or an empty journal mean that this kill left no half-done change to report,
    // so the next step is tried.
    if (readBytes(path) == sample.bytes || journal.files().empty()) continue;
    std::string output;
    // The half-changed bytes are kept so that the dry run can be shown to leave both the file and
    // its one journal record as they were. Only then is the real recover run, which restores the
    // old bytes.
    const Bytes cut = readBytes(path);
    EXPECT_EQ(runProgram({builtProgram("velmora-tag"), "recover", "--dry-run"}, &output), 0);
    EXPECT_EQ(output, "would roll back: " + path + " (a change in place was cut short)\n");
    EXPECT_EQ(readBytes(path), cut) << "the dry run changed the file";
    EXPECT_EQ(journal.files().size(), 1u);
    EXPECT_EQ(runProgram({builtProgram("velmora-tag"), "recover"}, &told), 0);
    EXPECT_EQ(told, "rolled back: " + path + " (a change in place was cut short)\n");
    EXPECT_EQ(readBytes(path), sample.bytes);
    EXPECT_EQ(journal.files(), std::vector<std::string>{});
  }
  // The text set beforehand makes sure that the empty result came from the run and is not just the
  // string's initial value.
  std::string output = "unchanged";
  EXPECT_EQ(runProgram({builtProgram("velmora-tag"), "recover"}, &output), 0);
  EXPECT_EQ(output, "") << "an empty journal has nothing to tell";
  // rfind from position 0 compares the start of the text alone, so more lines may follow this
  // message.
  EXPECT_EQ(errorsOf({"recover", "--dry-run", path}, scratch).rfind("velmora-tag: recover takes no files\n", 0), 0u);
}

}  // namespace
