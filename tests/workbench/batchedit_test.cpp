// Batches over real files of every row: only the edited fields change, a stop between files leaves
// the rest untouched, failures are listed, and a restore gives the files back their fields.
#include "core/batchedit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "encodedfiles.h"
#include "platform/fileeditsession.h"
#include "core/covers.h"
#include "testfiles.h"

// GoogleTest finds this by argument lookup when it prints a failed comparison, so it stands
// outside the unnamed namespace.
void PrintTo(const audiotag& tag, std::ostream* out) {
  for (std::size_t field = 0; field < TagFieldCount; ++field) *out << (field ? "|" : "") << audiotagField(tag, field);
}

namespace {

// One tagged file of each row, the files an album of mixed formats would hold.
const std::vector<std::string> taggedFiles = {"lame-id3v2.mp3", "lame-id3v1.mp3", "oggenc.ogg", "ffmpeg-wmav2.wma",
                                              "tone-tagged.ape"};

audiotag tagOf(const std::string& title, const std::string& album, const std::string& comment = {}) {
  audiotag tag;
  tag.Title = title;
  tag.Album = album;
  tag.Comment = comment;
  return tag;
}

// The tests change files, so they work on copies in a folder that goes with the test.
class Batch : public ::testing::Test {
protected:
  // Copies of the named files; skips when an encoder is missing.
  std::vector<std::string> copies(const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      const std::string source = encodedFile(name);
      // A file that is not available is left out, so the result can be shorter than the list and
      // its positions can shift. The tests check the count before they rely on it.
      if (source.empty()) continue;
      paths.push_back(folder.file(name));
      std::filesystem::copy_file(source, paths.back());
    }
    return paths;
  }
  // An unreadable file is noted as a failure, and the tag is returned all the same.
  audiotag read(const std::string& path) const {
    audiotag tag;
    EXPECT_TRUE(dispatch.readTag(path, tag)) << path;
    return tag;
  }

  TempFolder folder;
  TagDispatch dispatch;
};

TEST(CommonFields, EachFieldIsSharedOrLeftOpen) {
  const audiotag a = tagOf("One", "Album", "x");
  const audiotag b = tagOf("Two", "Album", "x");
  const audiotag c = tagOf("One", "Album", "");
  struct Case {
    std::vector<audiotag> tags;
    CommonFields expected;
  };
  // An empty string means that all files share an empty field; nullopt means that they differ. In
  // the last case the comment is "x" twice and empty once, which counts as different. No files at
  // all give the default value.
  const Case cases[] = {
      {{}, {}},
      {{a}, {"One", "", "Album", "", "", "", "x", ""}},
      {{a, b}, {std::nullopt, "", "Album", "", "", "", "x", ""}},
      {{a, a, c}, {"One", "", "Album", "", "", "", std::nullopt, ""}},
  };
  for (const Case& each : cases) EXPECT_EQ(commonFields(each.tags), each.expected);
}

// Only edited boxes become changes; a cleared box removes its key, and the Track box gives a number.
TEST(PanelChanges, EditedBoxesBecomeChangesOfTheirKeys) {
  // The spaces are there to be trimmed. The comment is filled in, but its box is not marked as
  // edited below, so it must not turn up among the changes.
  audiotag panel = tagOf("  New title ", "", "ignored");
  panel.Track = "7 of 9";
  panel.Copyright = "(c) Someone";
  EditedFields edited{};
  EXPECT_TRUE(panelChanges("a.mp3", panel, edited).empty());
  edited[0] = edited[2] = edited[3] = edited[7] = true;
  const std::vector<KeyChange> changes = panelChanges("a.mp3", panel, edited);
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_EQ(changes[0].key, "TITLE");
  EXPECT_EQ(changes[0].values, std::vector<std::string>{"New title"});
  EXPECT_EQ(changes[1].key, "ALBUM");
  EXPECT_EQ(changes[1].kind, KeyChange::Kind::unset);
  // An .mp3 Album box shows the original album when there is no album: emptied, it takes it along.
  EXPECT_EQ(changes[2].key, "ORIGINALALBUM");
  EXPECT_EQ(changes[2].kind, KeyChange::Kind::unset);
  EXPECT_EQ(changes[3].key, "TRACKNUMBER");
  EXPECT_EQ(changes[3].kind, KeyChange::Kind::unset) << "a text that is no number is no track";
  EXPECT_EQ(changes[4].key, "COPYRIGHT");
  // The Ogg panel's Copyright box shows the vendor string, which is not the file's COPYRIGHT.
  EXPECT_EQ(panelChanges("a.ogg", panel, edited).size(), 3u);
}

TEST_F(Batch, AnEditedBoxReachesEveryFileAndTheOtherFieldsStay) {
  const std::vector<std::string> paths = copies(taggedFiles);
  if (paths.size() < 2) GTEST_SKIP() << "encoders missing";
  // Taken before the batch, as the only record of the fields that must stay.
  std::vector<audiotag> before;
  for (const std::string& path : paths) before.push_back(read(path));

  audiotag panel;
  panel.Album = "Shared Album";
  EditedFields edited{};
  // Only Album is marked, so the empty boxes of the panel must not clear anything in the files.
  edited[2] = true;
  std::vector<std::string> told;
  const BatchReport report = runBatch(dispatch, paths, saveEditsStep(panel, edited),
                                      [&](std::size_t index, const std::string& path) {
                                        // The index equals the number of calls so far, which shows
                                        // one call for each file, in order and without gaps.
                                        EXPECT_EQ(index, told.size());
                                        told.push_back(path);
                                        return true;
                                      });
  EXPECT_EQ(told, paths);
  EXPECT_FALSE(report.cancelled);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(report.failures.empty()) << report.failures.front().reason;
  ASSERT_EQ(report.changed.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(report.changed[i].path, paths[i]);
    // The report names what was really changed, and that may only be the album.
    for (const TagField& changed : report.changed[i].saved.applied.changes) EXPECT_EQ(changed.key, "ALBUM");
    // The old tag with one field replaced: a change to another field would show up in the
    // comparison.
    audiotag expected = before[i];
    expected.Album = "Shared Album";
    EXPECT_EQ(read(paths[i]), expected);
  }
}

TEST_F(Batch, ACoverEditGoesToEveryFileBesideTheEditedBoxes) {
  const std::vector<std::string> paths = copies(taggedFiles);
  if (paths.size() < 2) GTEST_SKIP() << "encoders missing";
  Picture cover;
  cover.mimeType = "image/png";
  // The PNG signature and the header chunk of a picture of 1 by 1 pixels, 33 bytes in all. Reading
  // the cover back has to give exactly these bytes.
  cover.data = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0, 0x90, 0x77, 0x53, 0xDE};
  audiotag panel;
  panel.Album = "Shared Album";
  EditedFields edited{};
  edited[2] = true;
  const auto goOn = [](std::size_t, const std::string&) { return true; };

  // The picture edit and the box edit travel in one step, so both must be in the file after a
  // single run.
  const BatchReport set = runBatch(
      dispatch, paths, saveEditsStep(panel, edited, {PictureEdit::Action::SetFront, cover}), goOn);
  EXPECT_TRUE(set.failures.empty()) << set.failures.front().reason;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(read(path).Album, "Shared Album");
    const std::optional<Picture> shown = readFrontCover(path);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->data, cover.data);
  }

  // No picture edit is passed this time, so the default applies, and the cover set above has to
  // outlive another save.
  panel.Album = "Second";
  runBatch(dispatch, paths, saveEditsStep(panel, edited), goOn);
  for (const std::string& path : paths) EXPECT_TRUE(readFrontCover(path)) << path << ": Keep leaves the cover";
  // Removing needs no picture, so that part of the edit stays empty.
  runBatch(dispatch, paths, saveEditsStep(panel, edited, {PictureEdit::Action::RemoveShown, {}}),
           goOn);
  for (const std::string& path : paths) EXPECT_FALSE(readFrontCover(path)) << path;
}

// Each failure names its file and says why: one that may not be written, one another program keeps
// locked; the others are saved.
TEST_F(Batch, AFailedFileIsListedWithTheReasonOfItsFailure) {
  const std::vector<std::string> paths = copies({"lame-id3v2.mp3", "oggenc.ogg", "tone-tagged.ape"});
  // The test gives each position its part: the first file is read-only, the second locked, the
  // third ordinary. All three must be there.
  if (paths.size() < 3) GTEST_SKIP() << "encoders missing";
  ASSERT_EQ(::chmod(paths[0].c_str(), 0444), 0);
  // The lock belongs to this open descriptor, so it also holds against a second open of the file
  // in the same process. It lasts until the descriptor is closed after the batch.
  const int holder = ::open(paths[1].c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  // The limit is a static setting that later tests would inherit. It is short here so that the
  // locked file does not hold up the run, and it is set to 10 seconds right after the batch,
  // before an ASSERT could leave the test.
  FileEditSession::setLockWaitLimit(std::chrono::milliseconds(200));
  // The bytes before the batch, to show that a failed save leaves its file untouched.
  const Bytes readOnly = readBytes(paths[0]), locked = readBytes(paths[1]);
  audiotag panel;
  panel.Album = "Shared Album";
  EditedFields edited{};
  edited[2] = true;
  const auto goOn = [](std::size_t, const std::string&) { return true; };
  const BatchReport report = runBatch(dispatch, paths, saveEditsStep(panel, edited), goOn);
  FileEditSession::setLockWaitLimit(std::chrono::seconds(10));
  ::close(holder);

  // Failures come in the order of the batch, each with the path inside its reason.
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].reason, "Can not save tag to the file: " + paths[0] + ": The file is read-only");
  EXPECT_EQ(report.failures[1].reason,
            "Can not save tag to the file: " + paths[1] + ": The file is in use by another program");
  EXPECT_EQ(readBytes(paths[0]), readOnly);
  EXPECT_EQ(readBytes(paths[1]), locked);
  EXPECT_EQ(read(paths[2]).Album, "Shared Album");
}

TEST_F(Batch, AStopBetweenFilesLeavesTheRestByteForByte) {
  const std::vector<std::string> paths = copies({"lame-id3v2.mp3", "oggenc.ogg", "ffmpeg-wmav2.wma", "tone-tagged.ape"});
  // Two files are changed before the stop, so a third is needed to show that the rest stays as it
  // was.
  if (paths.size() < 3) GTEST_SKIP() << "encoders missing";
  std::vector<Bytes> original;
  for (const std::string& path : paths) original.push_back(readBytes(path));

  // The callback is asked before each file. Index 2 gets false, so files 0 and 1 lose their tags
  // and the third is not begun.
  const BatchReport report = runBatch(dispatch, paths, removeTagStep(),
                                      [](std::size_t index, const std::string&) { return index < 2; });
  EXPECT_TRUE(report.cancelled);
  // Prints each reason, which a plain check for an empty list would not do.
  for (const BatchFailure& failure : report.failures) ADD_FAILURE() << failure.reason;
  ASSERT_EQ(report.changed.size(), 2u);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    if (i < 2)
      EXPECT_EQ(read(paths[i]).Title, "") << "the tag is gone";
    else
      EXPECT_EQ(readBytes(paths[i]), original[i]);
  }
}

TEST_F(Batch, FilesThatCannotBeReadOrWrittenAreListedAndTheOthersDone) {
  const std::vector<std::string> paths = copies({"lame-id3v2.mp3", "oggenc.ogg"});
  if (paths.size() < 2) GTEST_SKIP() << "encoders missing";
  // This path is only named and never created, while the next one exists but is of a type without
  // tags.
  const std::string gone = folder.file("gone.mp3");
  const std::string unknown = folder.file("notes.txt");
  writeBytes(unknown, toBytes("text"));
  // The two bad files stand between the good ones, so the batch has to get past them to reach the
  // last.
  const std::vector<std::string> batch = {paths[0], gone, unknown, paths[1]};

  // An empty callback is allowed: the batch then runs to its end with nobody to stop it.
  const BatchReport report = runBatch(dispatch, batch, saveWholeStep(tagOf("T", "A")), {});
  ASSERT_EQ(report.changed.size(), 2u);
  EXPECT_EQ(report.changed[0].path, paths[0]);
  EXPECT_EQ(report.changed[1].path, paths[1]);
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].path, gone);
  EXPECT_EQ(report.failures[1].path, unknown);
  for (const BatchFailure& failure : report.failures) EXPECT_FALSE(failure.reason.empty());
  EXPECT_FALSE(std::filesystem::exists(gone)) << "a failed file is not made";
  EXPECT_EQ(readBytes(unknown), toBytes("text"));
}

// After a save of Velmora's own, a second save and its restore give the same bytes back where the
// tag is rewritten whole (Vorbis comments, APE); the ID3v2 and ASF writers may lay frames out
// differently, and there the fields are compared.
TEST_F(Batch, RestoreGivesEveryFileItsFieldsBackAndTheBytesWhereTheFormatAllows) {
  const std::vector<std::string> paths = copies(taggedFiles);
  if (paths.size() < 2) GTEST_SKIP() << "encoders missing";
  EditedFields comment{};
  // This first save puts each file into the layout that Velmora writes itself. Compared with the
  // encoder's original, the bytes could differ even after a correct restore.
  comment[6] = true;
  ASSERT_TRUE(runBatch(dispatch, paths, saveEditsStep(tagOf("", "", "Ours"), comment), {}).failures.empty());
  std::vector<Bytes> saved;
  std::vector<audiotag> fields;
  for (const std::string& path : paths) {
    // Taken after the first save and before the second: this is the state the restore has to bring
    // back.
    saved.push_back(readBytes(path));
    fields.push_back(read(path));
  }

  EditedFields edited{};
  edited[0] = edited[6] = true;
  const BatchReport changed =
      runBatch(dispatch, paths, saveEditsStep(tagOf("T", "", "new"), edited), {});
  // The restore works from this list, so a file absent from it would not be restored.
  ASSERT_EQ(changed.changed.size(), paths.size());
  const BatchReport restored = runBatch(dispatch, paths, restoreStep(changed.changed), {});
  EXPECT_TRUE(restored.failures.empty());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    // The fields must come back in each format, also where the bytes may differ.
    EXPECT_EQ(read(paths[i]), fields[i]);
    if (lowerExtension(paths[i]) == ".ogg" || lowerExtension(paths[i]) == ".ape") {
      EXPECT_EQ(readBytes(paths[i]), saved[i]);
    }
  }
}

TEST_F(Batch, RestoringAFileThatHadNoTagRemovesTheOneTheBatchGaveIt) {
  const std::vector<std::string> paths = copies({"oggenc-untagged.ogg", "tone.ape"});
  // One file is enough here, as each is judged by itself.
  if (paths.empty()) GTEST_SKIP() << "encoders missing";
  std::vector<audiotag> original;
  for (const std::string& path : paths) original.push_back(read(path));
  // These files have no tag at first, so this save creates one, and the restore has to take it
  // away again and not just empty the two fields.
  const BatchReport changed = runBatch(dispatch, paths, saveWholeStep(tagOf("T", "A")), {});
  ASSERT_EQ(changed.changed.size(), paths.size());
  EXPECT_TRUE(runBatch(dispatch, paths, restoreStep(changed.changed), {}).failures.empty());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(read(paths[i]), original[i]);
  }
}

// A batch edit of another box keeps the total that TRCK, the APE Track item and a Vorbis TRACKNUMBER
// hold beside the number, and every key the panel does not show.
TEST_F(Batch, TotalsAndKeysBeyondThePanelSurviveAnEditOfAnotherBox) {
  const std::vector<std::string> paths = copies(taggedFiles);
  if (paths.size() < 2) GTEST_SKIP() << "encoders missing";
  for (const std::string& path : paths) {
    // Written key by key and not through the panel, which has no box for BPM.
    TagChanges given;
    given.keys = {{KeyChange::Kind::set, "TRACKNUMBER", {"3"}}, {KeyChange::Kind::set, "ARTIST", {"A1", "A2"}},
                  {KeyChange::Kind::set, "BPM", {"120"}}};
    // Not each format can store a total, so it is given only where the format declares the key.
    // The check at the end asks the same question, so that the two stay in step.
    if (declarationFor(path)->storesKey("TRACKTOTAL")) given.keys.push_back({KeyChange::Kind::set, "TRACKTOTAL", {"12"}});
    ASSERT_TRUE(saveTagChanges(path, given)) << path;
  }
  audiotag panel;
  panel.Album = "Shared Album";
  EditedFields edited{};
  edited[2] = true;
  ASSERT_TRUE(runBatch(dispatch, paths, saveEditsStep(panel, edited), {}).failures.empty());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Tag tag;
    // Reads all keys of the file, as the eight fields of the panel would not show BPM or the
    // total.
    ASSERT_TRUE(readWholeTag(path, tag));
    EXPECT_EQ(tag.valuesOf("ALBUM"), std::vector<std::string>{"Shared Album"});
    // Two separate values have to remain two, not one joined text.
    EXPECT_EQ(tag.valuesOf("ARTIST"), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(tag.firstValue("TRACKNUMBER"), "3");
    EXPECT_EQ(tag.firstValue("BPM"), "120");
    if (declarationFor(path)->storesKey("TRACKTOTAL")) {
      EXPECT_EQ(tag.firstValue("TRACKTOTAL"), "12");
    }
  }
}

}  // namespace
