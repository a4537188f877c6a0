// A thousand alternating saves on one real file of each row: the peers (ffmpeg, mutagen and the
// row's own checkers, such as ogginfo, flac -t, opusinfo) keep reading it, the last texts read
// back, and the file does not grow from cycle to cycle.
// Two processes saving one file at once: every save succeeds, the file is always one whole version.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "childprocess.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "sampleregistry.h"
#include "savedvalues.h"
#include "core/covers.h"
#include "core/dispatch.h"

namespace {

#ifdef VELMORA_SANITIZED
constexpr int saveCount = 200;
#else
constexpr int saveCount = 1000;
#endif
constexpr int peerCheckEvery = 100;

// Prints the play time mutagen finds and the title of the tag, or fails.
constexpr const char* mutagenScript = R"(
import sys, mutagen
f = mutagen.File(sys.argv[1])
if f is None:
    sys.exit(1)
title = ''
for key in ('TIT2', 'title', 'Title', '\xa9nam'):
    if f.tags is not None and key in f.tags:
        value = f.tags[key]
        title = str(value.text[0] if hasattr(value, 'text') else value[0])
        break
print('%.3f' % f.info.length)
print(title)
)";

// A copy of a tagged real file of the row in the folder.
std::string makeSoakFile(const RowDeclaration& row, const TempFolder& folder) {
  const std::string source = taggedSampleFile(row);
  if (source.empty()) return {};
  const std::string path = folder.file("soak" + row.extensions.front());
  std::filesystem::copy_file(source, path);
  return path;
}

struct PeerView {
  bool readable = false;
  std::string length;
  std::string title;
};

PeerView mutagenView(const std::string& path) {
  PeerView view;
  std::string output;
  if (runProgram({mutagenPython, "-c", mutagenScript, path}, &output) != 0) return view;
  const auto newline = output.find('\n');
  view.readable = newline != std::string::npos;
  view.length = output.substr(0, newline);
  if (view.readable) view.title = output.substr(newline + 1, output.find('\n', newline + 1) - newline - 1);
  return view;
}

void expectPeersRead(const std::string& path, const RowDeclaration& row, const PeerView& before,
                     const std::string& title) {
  EXPECT_EQ(runProgram({"ffmpeg", "-v", "error", "-xerror", "-i", path, "-f", "null", "-"}), 0)
      << "ffmpeg cannot decode the file";
  const RowSamples* samples = registeredSamples(row);
  for (const FileChecker& checker : samples != nullptr ? samples->checkers : std::vector<FileChecker>{}) {
    if (!haveProgram(checker.command.front())) continue;
    std::vector<std::string> command = checker.command;
    std::replace(command.begin(), command.end(), std::string("FILE"), path);
    std::string report;
    EXPECT_EQ(runProgram(command, &report), 0) << checker.command.front() << " finds an error";
    if (!checker.warning.empty()) {
      EXPECT_EQ(report.find(checker.warning), std::string::npos) << checker.command.front() << " warns";
    }
  }
  const PeerView after = mutagenView(path);
  ASSERT_TRUE(after.readable) << "mutagen cannot read the file";
  EXPECT_EQ(after.length, before.length) << "the play time changed";
  EXPECT_EQ(after.title, title) << "mutagen does not see the saved title";
}

std::size_t folderEntries(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class Soak : public testing::TestWithParam<const RowDeclaration*> {};

TEST_P(Soak, AlternatingSavesKeepTheFileValidAndBounded) {
  const RowDeclaration& declaration = *GetParam();
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor("file" + declaration.extensions.front());
  if (!haveProgram("ffmpeg") || !haveMutagen()) GTEST_SKIP() << "ffmpeg or mutagen missing";
  // On tmpfs the thousand flushes cost nothing.
  TempFolder folder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
  const std::string path = makeSoakFile(declaration, folder);
  if (path.empty()) GTEST_SKIP() << "no encoder for the row " << declaration.settingsKey;
  const PeerView original = mutagenView(path);
  ASSERT_TRUE(original.readable);
  const MessageSink previousSink = setMessageSink([](MessageKind, const std::string& text) {
    ADD_FAILURE() << "message shown: " << text;
    return false;
  });

  const PictureEdit cover = largeCoverEdit();
  std::intmax_t firstCycleLargest = 0;
  for (int i = 0; i < saveCount; ++i) {
    audiotag texts = i % 2 == 0 ? smallTexts() : largeTexts();
    texts.Title = "Save " + std::to_string(i) + " " + texts.Title;
    bool saved = false;
    try {
      saved = saveEveryBox(path, texts);
    } catch (const VelmoraError& error) {
      ADD_FAILURE() << error.what();
    }
    ASSERT_TRUE(saved) << "save " << i << " failed";
    // Every tenth save also puts the same 500 KB cover in place of the one before.
    if (i % 10 == 0) {
      ASSERT_TRUE(saveCoverEdit(path, cover)) << "cover save " << i << " failed";
    }
    const auto size = static_cast<std::intmax_t>(std::filesystem::file_size(path));
    // A writer may reserve room once (padding); after the first peer check the file must not grow
    // beyond what it reached by then, but for the few bytes of the counter in the title.
    if (i < peerCheckEvery) firstCycleLargest = std::max(firstCycleLargest, size);
    else ASSERT_LE(size, firstCycleLargest + 8) << "the file grows: save " << i;
    if ((i + 1) % peerCheckEvery == 0) {
      SCOPED_TRACE("after save " + std::to_string(i + 1));
      audiotag readBack;
      row->readTag(path, readBack);
      EXPECT_EQ(readBack.Title, texts.Title) << "the title does not read back";
      const std::optional<Picture> front = readFrontCover(path);
      EXPECT_TRUE(front && front->data == cover.picture.data) << "the cover does not read back";
      expectPeersRead(path, declaration, original, texts.Title);
      if (HasFatalFailure() || HasNonfatalFailure()) break;
    }
  }
  setMessageSink(previousSink);
}

constexpr int concurrentSaves = 200;

// The texts of save i of a writer: small and large in turn, the title naming the writer and the save.
audiotag writerTexts(char writer, int i) {
  audiotag texts = i % 2 == 0 ? smallTexts() : largeTexts();
  texts.Title = std::string(1, writer) + " save " + std::to_string(i);
  return texts;
}

// Reads the tag as a reader that respects the writers' lock does: between two whole saves.
audiotag readBetweenSaves(const FormatRow& row, const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat locked {}, named {};
    const bool same = ::flock(fd, LOCK_SH) == 0 && ::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 &&
                      locked.st_ino == named.st_ino;
    audiotag texts;
    if (same) row.readTag(path, texts);
    ::close(fd);
    if (same) return texts;
  }
}

TEST_P(Soak, TwoProcessesSavingAtOnceLeaveOneWholeVersion) {
  const RowDeclaration& declaration = *GetParam();
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor("file" + declaration.extensions.front());
  if (!haveProgram("ffmpeg") || !haveMutagen()) GTEST_SKIP() << "ffmpeg or mutagen missing";
  TempFolder folder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
  const std::string path = makeSoakFile(declaration, folder);
  if (path.empty()) GTEST_SKIP() << "no encoder for the row " << declaration.settingsKey;
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const PeerView original = mutagenView(path);
  ASSERT_TRUE(original.readable);
  const MessageSink previousSink = setMessageSink([](MessageKind, const std::string&) { return false; });

  ChildProcess other([&] {
    int failed = 0;
    for (int i = 0; i < concurrentSaves; ++i) failed += saveEveryBox(path, writerTexts('B', i)) ? 0 : 1;
    return std::min(failed, 100);
  });
  for (int i = 0; i < concurrentSaves; ++i) {
    ASSERT_TRUE(saveEveryBox(path, writerTexts('A', i))) << "save " << i << " failed";
    const std::string title = readBetweenSaves(*row, path).Title;
    ASSERT_TRUE(title.rfind("A save ", 0) == 0 || title.rfind("B save ", 0) == 0)
        << "after save " << i << " the title reads \"" << title << "\"";
  }
  EXPECT_EQ(other.wait(), 0) << "saves of the other process failed";
  setMessageSink(previousSink);

  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(folderEntries(folder.path()), 1u) << "a temporary file was left beside it";
  const std::string title = readBetweenSaves(*row, path).Title;
  EXPECT_TRUE(title == writerTexts('A', concurrentSaves - 1).Title || title == writerTexts('B', concurrentSaves - 1).Title)
      << "the last save of neither writer is in place: " << title;
  expectPeersRead(path, declaration, original, title);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, Soak, testing::ValuesIn(declaredRows()), rowTestName);

}  // namespace
