// The check of the audio before a save commits, on a real file of every row: the checksum of the
// audio stays across a save that grows the tag a lot, follows a byte of the audio but not a byte of
// the tag; new content with a damaged audio is not committed, in place or rewritten, and a writer
// that would damage the audio leaves the file byte for byte as it was; with the check off no check
// is made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <cstdio>
#include <optional>

#include "platform/failurereason.h"
#include "platform/files.h"
#include "sampleregistry.h"
#include "savedvalues.h"
#include "core/audiocheck.h"
#include "core/covers.h"
#include "core/dispatch.h"
#include "core/tagsave.h"

namespace {

const std::string markedTitle = "Velmora marked title";

std::optional<std::uint64_t> checksumOf(const RowDeclaration& row, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const std::optional<std::uint64_t> checksum = audioChecksum(row, fd);
  ::close(fd);
  return checksum;
}

AudioRegion regionOf(const RowDeclaration& row, const std::string& path) {
  InputFile file(path);
  return row.audioRegion(file).value_or(AudioRegion{});
}

// The middle of the largest stretch of the file's audio.
std::int64_t audioMiddle(const RowDeclaration& row, const std::string& path) {
  const AudioRegion region = regionOf(row, path);
  const auto largest = std::max_element(region.begin(), region.end(),
                                        [](const ByteRange& a, const ByteRange& b) { return a.length < b.length; });
  return largest == region.end() ? -1 : largest->position + largest->length / 2;
}

void flipByte(const std::string& path, std::int64_t position) {
  Bytes bytes = readBytes(path);
  bytes.at(static_cast<std::size_t>(position)) ^= 0x5A;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, &bytes[static_cast<std::size_t>(position)], 1, position), 1);
  ::close(fd);
}

// Where the text lies in the file, as UTF-8 or as UTF-16LE (the ASF attributes); -1 when nowhere.
std::int64_t positionOf(const Bytes& file, const std::string& text) {
  Bytes wide;
  for (const char c : text) wide.insert(wide.end(), {static_cast<unsigned char>(c), 0});
  for (const Bytes& needle : {Bytes(text.begin(), text.end()), wide}) {
    const auto found = std::search(file.begin(), file.end(), needle.begin(), needle.end());
    if (found != file.end()) return found - file.begin();
  }
  return -1;
}

TagChanges growingChanges() {
  TagChanges changes;
  changes.keys = {{KeyChange::Kind::set, "TITLE", {markedTitle}},
                  {KeyChange::Kind::set, "COMMENT", {std::string(20000, 'c')}},
                  {KeyChange::Kind::set, "ARTIST", {std::string(3000, 'a'), "Second Artist"}}};
  changes.cover = largeCoverEdit();
  return changes;
}

class AudioCheck : public testing::TestWithParam<const RowDeclaration*> {
protected:
  void SetUp() override {
    ASSERT_TRUE(GetParam()->audioRegion) << "the row says nothing of where its audio lies";
    source_ = taggedSampleFile(*GetParam());
    if (source_.empty()) GTEST_SKIP() << "no encoder for the row " << GetParam()->settingsKey;
    path_ = folder_.file("sample" + GetParam()->extensions.front());
  }
  void TearDown() override {
    filefaults::disarm();
    setAudioCheck(true);
  }
  void placeSample() const { writeBytes(path_, readBytes(source_)); }

  TempFolder folder_;
  std::string source_;
  std::string path_;
};

TEST_P(AudioCheck, TheChecksumStaysAcrossAGrownTagAndFollowsTheAudioAlone) {
  const RowDeclaration& row = *GetParam();
  placeSample();
  const Bytes original = readBytes(path_);
  const std::optional<std::uint64_t> before = checksumOf(row, path_);
  ASSERT_TRUE(before);
  const RowResult saved = saveTagChanges(path_, growingChanges());
  ASSERT_TRUE(saved) << (saved.messages.empty() ? "" : saved.messages.front());
  const Bytes grown = readBytes(path_);
  ASSERT_GT(grown.size(), original.size() + 500 * 1000) << "the tag did not grow";
  EXPECT_EQ(checksumOf(row, path_), before) << "a save that grew the tag changed the audio's checksum";

  const std::int64_t titleAt = positionOf(grown, markedTitle);
  ASSERT_GE(titleAt, 0) << "the saved title is not in the file";
  flipByte(path_, titleAt + 2);
  EXPECT_EQ(checksumOf(row, path_), before) << "a byte of the tag counts as audio";

  writeBytes(path_, original);
  const std::int64_t audioByte = audioMiddle(row, path_);
  flipByte(path_, audioByte);
  EXPECT_NE(checksumOf(row, path_), before) << "byte " << audioByte << " of the audio is not in its checksum";
}

// The first step of the save at which its new content (the temporary file beside the file while
// there is one, else the file itself) is complete: from there on it is only checked and put in place.
// Once complete it stays so, so the step is searched by halving.
class CompleteContent {
public:
  CompleteContent(const TempFolder& folder, const std::string& path, const TagChanges& changes)
      : folder_(folder), path_(path), changes_(changes), original_(readBytes(path)) {
    filefaults::runAtStep(LONG_MAX, [] {});
    saved_ = static_cast<bool>(saveTagChanges(path_, changes_));
    steps_ = filefaults::stepsTaken();
    filefaults::disarm();
    clean_ = readBytes(path_);
    writeBytes(path_, original_);
  }

  bool saved() const { return saved_; }
  const Bytes& clean() const { return clean_; }
  std::string contentPath() const {
    for (const std::string& name : folderNames(folder_.path()))
      if (name.rfind(".vlm", 0) == 0) return folder_.file(name);
    return path_;
  }
  long firstStep() const {
    long low = 1, high = steps_;
    while (low < high) {
      const long step = (low + high) / 2;
      if (completeAt(step)) high = step;
      else low = step + 1;
    }
    return completeAt(low) ? low : 0;
  }

private:
  bool completeAt(long step) const {
    bool complete = false;
    filefaults::runAtStep(step, [&] { complete = readBytes(contentPath()) == clean_; });
    saveTagChanges(path_, changes_);
    filefaults::disarm();
    writeBytes(path_, original_);
    return complete;
  }

  const TempFolder& folder_;
  std::string path_;
  const TagChanges& changes_;
  Bytes original_;
  Bytes clean_;
  bool saved_ = false;
  long steps_ = 0;
};

struct Edit {
  const char* name;
  TagChanges changes;
};

// A byte of the new content's audio is flipped at the moment the row's own save has written it all:
// the commit refuses it. A rewrite leaves the file as it was; a change in place takes back what the
// writer wrote, leaving only the byte flipped behind its back.
TEST_P(AudioCheck, NewContentWhoseAudioChangedIsNotCommitted) {
  const RowDeclaration& row = *GetParam();
  const Edit edits[] = {
      {"small texts, in place where the row can", {{{KeyChange::Kind::set, "TITLE", {"T"}}}, {}, std::nullopt}},
      {"a grown tag, rewritten", growingChanges()},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    placeSample();
    // A first save, so that the tag has the room the row's writer gives it.
    ASSERT_TRUE(saveEveryBox(path_, smallTexts()));
    const Bytes original = readBytes(path_);
    const CompleteContent content(folder_, path_, edit.changes);
    ASSERT_TRUE(content.saved());
    const long step = content.firstStep();
    ASSERT_GT(step, 0) << "the new content is never complete before the save ends";

    bool rewritten = false;
    std::int64_t flipped = -1;
    filefaults::runAtStep(step, [&] {
      const std::string damaged = content.contentPath();
      rewritten = damaged != path_;
      flipped = audioMiddle(row, damaged);
      flipByte(damaged, flipped);
    });
    clearFailure();
    const RowResult result = saveTagChanges(path_, edit.changes);
    filefaults::disarm();
    SCOPED_TRACE(rewritten ? "rewritten" : "in place");
    EXPECT_FALSE(result) << "a save whose audio changed went through";
    EXPECT_EQ(failureText(lastFailure()), failureText(FailureReason::audioChanged));
    Bytes expected = original;
    if (!rewritten) expected.at(static_cast<std::size_t>(flipped)) ^= 0x5A;
    EXPECT_TRUE(readBytes(path_) == expected) << "what the save wrote is still there";
    EXPECT_EQ(folderNames(folder_.path()), std::vector<std::string>{"sample" + row.extensions.front()});
  }
}

// Writers that damage the audio, through the file layer every row's writer uses, under the lock of
// the core's save: the one in place and the rewrite both fail, leaving the file byte for byte as it was.
TEST_P(AudioCheck, AWriterThatWouldDamageTheAudioIsRefusedAndLeavesTheFileAsItWas) {
  const RowDeclaration& row = *GetParam();
  placeSample();
  const Bytes original = readBytes(path_);
  const std::int64_t audioByte = audioMiddle(row, path_);
  ASSERT_GE(audioByte, 0);
  const char damagedByte = static_cast<char>(original[static_cast<std::size_t>(audioByte)] ^ 0x5A);
  const struct Writer {
    const char* name;
    std::function<bool(const std::string& path)> write;
  } writers[] = {
      {"in place", [&](const std::string& path) {
         const FileEditSession edit(path);
         UpdateFile file;
         return file.open(edit) && file.writeAt(audioByte, &damagedByte, 1) && file.flush();
       }},
      {"rewritten", [&](const std::string& path) {
         const FileEditSession edit(path);
         InputFile source(path);
         ReplacementFile replacement(edit);
         return replacement.create() && replacement.copyFrom(source, 0, audioByte) &&
                replacement.write(&damagedByte, 1) && replacement.copyFrom(source, audioByte + 1) && replacement.commit();
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    clearFailure();
    EXPECT_FALSE(underOneLock(path_, [&] { return writer.write(path_); })) << "the damaging write went through";
    EXPECT_EQ(failureText(lastFailure()), failureText(FailureReason::audioChanged));
    EXPECT_TRUE(readBytes(path_) == original) << "the file is not as it was";
    EXPECT_EQ(folderNames(folder_.path()), std::vector<std::string>{"sample" + row.extensions.front()});
  }
}

TEST_P(AudioCheck, WithTheCheckOffNoCheckIsMade) {
  const RowDeclaration& row = *GetParam();
  placeSample();
  setAudioCheck(false);
  const TagChanges changes = growingChanges();
  const CompleteContent content(folder_, path_, changes);
  ASSERT_TRUE(content.saved());
  const long step = content.firstStep();
  ASSERT_GT(step, 0);
  const std::string cleanCopy = folder_.path() + "-clean";
  writeBytes(cleanCopy, content.clean());
  const std::int64_t flipped = audioMiddle(row, cleanCopy);
  std::remove(cleanCopy.c_str());
  ASSERT_GE(flipped, 0);
  filefaults::runAtStep(step, [&] { flipByte(content.contentPath(), flipped); });
  EXPECT_TRUE(saveTagChanges(path_, changes)) << "the save failed with the check off";
  filefaults::disarm();
  Bytes expected = content.clean();
  expected.at(static_cast<std::size_t>(flipped)) ^= 0x5A;
  EXPECT_TRUE(readBytes(path_) == expected) << "the flipped byte did not pass";
}

INSTANTIATE_TEST_SUITE_P(EveryRow, AudioCheck, testing::ValuesIn(declaredRows()), rowTestName);

}  // namespace
