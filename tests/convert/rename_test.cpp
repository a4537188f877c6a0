// Tags to names on real files: the names made, every clash refused before anything moves, sub-folders
// made and removed again, long names cut, and the undo that gives every file its old name back.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/conversion.h"
#include "core/renameplan.h"
#include "core/tagsave.h"
#include "encodedfiles.h"
#include "platform/renamefile.h"

namespace {

struct Song {
  std::string name;
  std::vector<TagField> fields;
};

struct RenameCase {
  std::string title;
  std::vector<Song> songs;
  std::vector<std::string> others;  // files of the folder outside the selection
  std::string format;
  std::vector<std::string> after;   // every file below the folder afterwards
  // Files refused, expected alike from the plan and from the run. Both sides of a clash count, so
  // two songs that want one name make 2.
  std::size_t failures;
  bool windowsSafe = false;
};

void PrintTo(const RenameCase& rename, std::ostream* out) { *out << rename.title; }

// Folders end in "/", so an empty one left behind shows up too. The list is sorted because
// directory iteration has no fixed order; byte order puts "B.ape" before "a.ape", and the after
// lists have to follow it.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(std::filesystem::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

// An é is two bytes in UTF-8, which makes the title 400 bytes long. The expected cut at 250 bytes
// keeps 125 whole letters; with ".ape" that is 254 bytes, and one more é would pass the 255 that
// common file systems allow.
const std::string longTitle = [] {
  std::string title;
  for (int i = 0; i < 200; ++i) title += "é";
  return title;
}();

class Rename : public ::testing::TestWithParam<RenameCase> {};

TEST_P(Rename, MovesWhatItMayAndUndoesIt) {
  const RenameCase& given = GetParam();
  TempFolder folder;
  std::vector<std::string> paths;
  for (const Song& song : given.songs) {
    paths.push_back(folder.file(song.name));
    std::filesystem::copy_file(encodedFile("tone.ape"), paths.back());
    TagChanges changes;
    for (const TagField& field : song.fields) changes.keys.push_back({KeyChange::Kind::set, field.key, field.values});
    ASSERT_TRUE(saveTagChanges(paths.back(), changes)) << song.name;
  }
  // These stay out of paths, so the conversion is not told of them and has to notice a clash by
  // itself.
  for (const std::string& other : given.others) writeBytes(folder.file(other), toBytes("someone else's"));
  const std::vector<std::string> before = filesBelow(folder.path());
  // Read once the tags are saved and in the order of paths, so the comparison after the run covers
  // tags and audio alike.
  std::vector<Bytes> contents;
  for (const std::string& path : paths) contents.push_back(readBytes(path));

  std::string error;
  ConversionRequest request;
  request.format = given.format;
  request.windowsSafe = given.windowsSafe;
  const std::optional<Conversion> conversion = Conversion::make(request, paths, error);
  ASSERT_TRUE(conversion) << error;
  const std::vector<PlannedFile> planned = conversion->planAll();
  EXPECT_EQ(std::count_if(planned.begin(), planned.end(), [](const PlannedFile& file) { return !file.problem.empty(); }),
            static_cast<long>(given.failures));
  EXPECT_EQ(filesBelow(folder.path()), before) << "the plan moved nothing";

  const TagDispatch dispatch;
  const BatchReport report = runBatch(dispatch, plannedPaths(planned), conversion->step(planned), nullptr);
  EXPECT_EQ(report.failures.size(), given.failures);
  EXPECT_EQ(filesBelow(folder.path()), given.after);
  for (const ChangedFile& changed : report.changed) {
    // contents goes by the old names. A changed file with an empty renamedFrom kept its name and
    // is looked up by its present path.
    const auto index = std::find(paths.begin(), paths.end(),
                                 changed.renamedFrom.empty() ? changed.path : changed.renamedFrom) - paths.begin();
    EXPECT_EQ(readBytes(changed.path), contents[index]) << changed.path;
  }

  // Undoing goes from the last change to the first. In TakesTheNameAnotherLeaves, 3.ape can become
  // 2.ape again only after the file now holding that name has gone back to 1.ape.
  std::vector<std::string> undoOrder;
  for (auto file = report.changed.rbegin(); file != report.changed.rend(); ++file) undoOrder.push_back(file->path);
  const BatchReport undone = runBatch(dispatch, undoOrder, restoreStep(report.changed), nullptr);
  // GoogleTest evaluates the message only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(undone.failures.empty()) << undone.failures.front().reason;
  // The first listing has no folders in it, so the undo must also remove those the run made, such
  // as "AC_DC/Live/".
  EXPECT_EQ(filesBelow(folder.path()), before);
}

using Fields = std::vector<TagField>;

// A chain of names can be resolved by moving 2.ape to 3.ape first, but two songs that swap names
// have no such order and both stay. A missing ALBUM would leave a folder without a name, so that
// file is refused. In the WindowsSafe row each forbidden character becomes "_", and the blank and
// dots at the end are dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, Rename,
    ::testing::Values(
        RenameCase{"TagsGiveTheName",
                   {{"a.ape", Fields{{"TRACKNUMBER", {"3"}}, {"ARTIST", {"Björk"}}, {"TITLE", {"Jóga - Live"}}}}},
                   {},
                   "%tracknumber% - %artist% - %title%",
                   {"03 - Björk - Jóga - Live.ape"},
                   0},
        RenameCase{"ExistingNameIsKept", {{"a.ape", Fields{{"TITLE", {"B"}}}}}, {"B.ape"}, "%title%", {"B.ape", "a.ape"}, 1},
        RenameCase{"TwoFilesToOneName",
                   {{"a.ape", Fields{{"TITLE", {"Same"}}}}, {"b.ape", Fields{{"TITLE", {"Same"}}}}},
                   {},
                   "%title%",
                   {"a.ape", "b.ape"},
                   2},
        RenameCase{"CaseOnly", {{"song.ape", Fields{{"TITLE", {"Song"}}}}}, {}, "%title%", {"Song.ape"}, 0},
        RenameCase{"SubFolders",
                   {{"x.ape", Fields{{"ARTIST", {"AC/DC"}}, {"ALBUM", {"Live"}}, {"TITLE", {"T.N.T."}}}},
                    {"y.ape", Fields{{"ARTIST", {"AC/DC"}}, {"ALBUM", {"Live"}}, {"TITLE", {"Jack"}}}}},
                   {},
                   "%artist%/%album%/%title%",
                   {"AC_DC/", "AC_DC/Live/", "AC_DC/Live/Jack.ape", "AC_DC/Live/T.N.T..ape"},
                   0},
        RenameCase{"EmptyFolderIsRefused", {{"x.ape", Fields{{"TITLE", {"T"}}}}}, {}, "%album%/%title%", {"x.ape"}, 1},
        RenameCase{"LongNameCutOnACharacter",
                   {{"x.ape", Fields{{"TITLE", {longTitle}}}}},
                   {},
                   "%title%",
                   {longTitle.substr(0, 250) + ".ape"},
                   0},
        RenameCase{"TakesTheNameAnotherLeaves",
                   {{"1.ape", Fields{{"TITLE", {"2"}}}}, {"2.ape", Fields{{"TITLE", {"3"}}}}},
                   {},
                   "%title%",
                   {"2.ape", "3.ape"},
                   0},
        RenameCase{"NamesGoingRoundStay",
                   {{"1.ape", Fields{{"TITLE", {"2"}}}}, {"2.ape", Fields{{"TITLE", {"1"}}}}},
                   {},
                   "%title%",
                   {"1.ape", "2.ape"},
                   2},
        RenameCase{"WindowsSafe",
                   {{"x.ape", Fields{{"TITLE", {"What? \"No\": <a|b>*\\ ..."}}}}},
                   {},
                   "%title%",
                   {"What_ _No__ _a_b___.ape"},
                   0,
                   true}));

TEST(RenameFile, NeverReplacesAnotherFile) {
  TempFolder folder;
  writeBytes(folder.file("a"), toBytes("a"));
  writeBytes(folder.file("b"), toBytes("b"));
  EXPECT_EQ(renameWithoutReplacing(folder.file("a"), folder.file("b")), EEXIST);
  // A second name of the same file is another file's name all the same.
  std::filesystem::create_hard_link(folder.file("a"), folder.file("A"));
  // POSIX rename() reports success and does nothing when both names are links to one file, so
  // EEXIST here needs a check beyond its result.
  EXPECT_EQ(renameWithoutReplacing(folder.file("a"), folder.file("A")), EEXIST);
  EXPECT_EQ(renameWithoutReplacing(folder.file("missing"), folder.file("c")), ENOENT);
  EXPECT_EQ(renameWithoutReplacing(folder.file("b"), folder.file("c")), 0);
  // Finding "b" here also proves that the refused move of a onto b left b's bytes alone.
  EXPECT_EQ(readBytes(folder.file("c")), toBytes("b"));
  EXPECT_EQ(readBytes(folder.file("a")), toBytes("a"));
}

}  // namespace
