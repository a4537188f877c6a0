/*
 * Checks how rows of the file list are compared, put in order and shown, for the most part on the
 * model alone. Small helpers build rows with just the fields a test needs, and the shown names are
 * read back from top to bottom. Appended rows first wait out of sight: showPendingRows() shows
 * them as they came, and setting a sort order or turning automatic sorting on puts them in order.
 * Once automatic sorting is on, new and edited rows move to their place at once. The last tests
 * cover the date text and the arrow in the column header.
 */
#include "workbench/filelist.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include "guisupport.h"

namespace {

// Fields left out are zero or empty, so a test names just the values its column sorts by.
FileRow fileRow(const char* name, std::int64_t seconds = 0, std::int64_t modified = 0, const char* date = "") {
  FileRow row;
  row.name = name;
  row.seconds = seconds;
  row.modified = modified;
  row.date = date;
  return row;
}

FileRow trackRow(const char* track) {
  FileRow row;
  row.track = track;
  return row;
}

// Reads the rows shown; those still pending do not appear.
QStringList namesOf(const FileListModel& model) {
  QStringList names;
  for (int row = 0; row < model.rowCount(); ++row) names << model.row(row).name;
  return names;
}

// A model sorted by one column as the window sorts it.
struct SortedList {
  FileListModel model;
  QStringList sortBy(int sortColumn, bool sortDown) {
    model.setSortOrder(sortColumn, sortDown);
    return namesOf(model);
  }
};

}  // namespace

TEST(FileList, ComparisonRules) {
  struct Case {
    FileRow first, second;
    int column;
    bool down;
    int sign;
  } cases[] = {
      // Text columns are negated, and case-insensitive for A to Z only.
      {fileRow("a"), fileRow("B"), FileNameColumn, true, 1},
      {fileRow("a"), fileRow("B"), FileNameColumn, false, -1},
      {fileRow("ABC"), fileRow("abc"), FileNameColumn, true, 0},
      {fileRow("_"), fileRow("a"), FileNameColumn, true, -1},  // "a" reads as "A", below "_"
      {fileRow("ab"), fileRow("abc"), FileNameColumn, true, 1},
      {fileRow("é"), fileRow("É"), FileNameColumn, true, -1},  // no case folding beyond ASCII
      // Durations and dates: +1 when larger, -1 otherwise, also when equal.
      {fileRow("x", 61), fileRow("y", 60), DurationColumn, true, 1},
      {fileRow("x", 60), fileRow("y", 61), DurationColumn, true, -1},
      {fileRow("x", 60), fileRow("y", 60), DurationColumn, true, -1},
      {fileRow("x", 60), fileRow("y", 60), DurationColumn, false, 1},
      {fileRow("x", 0, 2000), fileRow("y", 0, 1000), DateColumn, true, 1},
      {fileRow("x", 0, 1000), fileRow("y", 0, 1000), DateColumn, true, -1},
      // Track numbers by their length first.
      {trackRow("9"), trackRow("10"), TrackColumn, true, 1},
      {trackRow("9"), trackRow("10"), TrackColumn, false, -1},
      {trackRow("b2"), trackRow("A1"), TrackColumn, true, -1},
  };
  // SortKeys is built from the rows and the column together; 0 and 1 are the positions of the two
  // rows in that list.
  const auto compare = [](const FileRow& first, const FileRow& second, int column, bool down) {
    return SortKeys({first, second}, column).compare(0, 1, down);
  };
  for (const Case& c : cases) {
    const int r = compare(c.first, c.second, c.column, c.down);
    // Reduces the result to -1, 0 or 1, so the cases fix its sign and not its size: -7 would give
    // 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.first.name.toStdString() << " / " << c.second.name.toStdString()
                                         << " column " << c.column << " down " << c.down;
  }
  // Equal names, so the result can come only from the title or the artist.
  FileRow titled = fileRow("same"), other = fileRow("same");
  titled.title = "Zeta";
  other.title = "alpha";
  // "Zeta" comes after "alpha" when case is ignored, and the negation for text columns makes that
  // negative. By character codes "Z" is below "a" and the sign would be the opposite.
  EXPECT_LT(compare(titled, other, TitleColumn, true), 0);
  titled.artist = "b";
  other.artist = "A";
  EXPECT_LT(compare(titled, other, ArtistColumn, true), 0);
}

TEST(FileList, EqualDurationsKeepTheirOrderBothWays) {
  SortedList list;
  for (const auto& [name, seconds] : std::vector<std::pair<const char*, int>>{
           {"x", 60}, {"long", 1500}, {"y", 60}, {"short", 30}, {"z", 60}, {"mid", 1440}, {"low", 1380}})
    list.model.append(fileRow(name, seconds));
  // Down: smallest first; up: largest first. Durations of 23, 24 and 25 minutes sort like any other.
  EXPECT_EQ(list.sortBy(DurationColumn, true), QStringList({"short", "x", "y", "z", "low", "mid", "long"}));
  // Starts from the list the sort above left behind. The three rows of 60 seconds stay x, y, z, so
  // turning the order round must not turn equal rows round.
  EXPECT_EQ(list.sortBy(DurationColumn, false), QStringList({"long", "mid", "low", "x", "y", "z", "short"}));
  // For names the same flag means Z to A, because text columns are negated.
  EXPECT_EQ(list.sortBy(FileNameColumn, true), QStringList({"z", "y", "x", "short", "mid", "low", "long"}));
}

// During a scan rows are shown in batches and sorted out of sight as they come; the end of the scan
// shows the same order a sort of the whole list gives, equals in the order they came.
TEST(FileList, RowsShownInBatchesSortAsTheWholeListWould) {
  const std::vector<std::pair<const char*, int>> batches[] = {
      {{"x", 60}, {"long", 1500}},
      {{"y", 60}, {"short", 30}, {"z", 60}},
      {{"mid", 1440}, {"low", 1380}, {"w", 60}},
  };
  for (const bool editedDuringTheScan : {false, true}) {
    SCOPED_TRACE(editedDuringTheScan ? "a row edited during the scan" : "no edit");
    SortedList list;
    // As during a scan: the order is set, but the shown rows are not moved yet.
    list.model.setAutoSort(false);
    list.model.setSortOrder(DurationColumn, true);
    for (const auto& batch : batches) {
      for (const auto& [name, seconds] : batch) list.model.append(fileRow(name, seconds));
      list.model.showPendingRows();
      // The title is not the sort column, so the edit must not change the final order. Row 0 is
      // "x" in each round, since the rows stay as they came.
      if (editedDuringTheScan) list.model.setTitleArtist(0, "edited", "");
    }
    EXPECT_EQ(namesOf(list.model), QStringList({"x", "long", "y", "short", "z", "mid", "low", "w"}))
        << "shown as they came";
    // The four rows of 60 seconds came in three batches, and still have to stand as x, y, z, w.
    list.model.setAutoSort(true);
    EXPECT_EQ(namesOf(list.model), QStringList({"short", "x", "y", "z", "w", "low", "mid", "long"}));
    EXPECT_EQ(list.sortBy(FileNameColumn, false), QStringList({"long", "low", "mid", "short", "w", "x", "y", "z"}));
  }
}

TEST(FileList, DatesSortByTheFileTimeNotByTheirText) {
  SortedList list;
  // Two-digit years read back from the text would put 2000 before 1999.
  list.model.append(fileRow("new", 0, 946771200, "02/01/00"));
  // Two days before "new": 946771200 - 946598400 = 172800 seconds. By the text "31/12/99" would
  // come after "02/01/00".
  list.model.append(fileRow("old", 0, 946598400, "31/12/99"));
  list.model.append(fileRow("unreadable", 0, sortTime(std::nullopt), "30/12/1899"));
  EXPECT_EQ(list.sortBy(DateColumn, true), QStringList({"unreadable", "old", "new"}));
  EXPECT_EQ(list.sortBy(DateColumn, false), QStringList({"new", "old", "unreadable"}));
}

TEST(FileList, AutomaticSortingKeepsTheSelectionOnItsRow) {
  ensureApplication();
  SortedList list;
  list.model.setSortOrder(FileNameColumn, false);  // A to Z
  for (const char* name : {"b", "c", "a"}) list.model.append(fileRow(name));
  EXPECT_EQ(list.model.rowCount(), 0) << "rows appended during a scan are shown in batches";
  list.model.showPendingRows();
  QItemSelectionModel selection(&list.model);
  // Row 0 is "b" here, as the rows are still in the order they were appended.
  selection.select(list.model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

  EXPECT_EQ(namesOf(list.model), QStringList({"b", "c", "a"})) << "no sorting while it is off";
  list.model.setAutoSort(true);
  EXPECT_EQ(namesOf(list.model), QStringList({"a", "b", "c"}));
  // With automatic sorting on, an appended row is shown at its place without showPendingRows().
  list.model.append(fileRow("ab"));
  EXPECT_EQ(namesOf(list.model), QStringList({"a", "ab", "b", "c"}));
  list.model.setSortOrder(TitleColumn, false);
  // Row 0 is "a". Its title "x" sorts after the empty ones, so it goes to the end while the others
  // keep their order.
  list.model.setTitleArtist(0, "x", "");
  EXPECT_EQ(namesOf(list.model), QStringList({"ab", "b", "c", "a"}));
  ASSERT_EQ(selection.selectedRows().size(), 1);
  // "b" went from row 0 to 1, then 2, and back to 1; the selection has to follow the row and not
  // the number.
  EXPECT_EQ(list.model.row(selection.selectedRows().first().row()).name, "b");
}

TEST(FileList, UnreadableDateIsDayZero) {
  // A fixed locale keeps the test independent of the machine's settings.
  const QLocale locale = QLocale::c();
  EXPECT_EQ(shortDate(std::nullopt, locale), locale.toString(QDate(1899, 12, 30), QLocale::ShortFormat));
  EXPECT_LT(sortTime(std::nullopt), sortTime(std::time_t{0}));
  std::tm noon{};
  // Years count from 1900 and months from 0, so 124 and 1 mean February 2024, and the day is a
  // leap day.
  noon.tm_year = 124;
  noon.tm_mon = 1;
  noon.tm_mday = 29;
  noon.tm_hour = 12;
  // Lets mktime() work out daylight saving itself; at noon an hour either way would not change the
  // date.
  noon.tm_isdst = -1;
  EXPECT_EQ(shortDate(std::mktime(&noon), locale), locale.toString(QDate(2024, 2, 29), QLocale::ShortFormat));
}

TEST(FileList, ColumnImageMovesTheArrow) {
  ensureApplication();
  FileListModel model;
  QTableView view;
  view.setModel(&model);
  SetColumnImage(&view, FileNameColumn, false, true);
  EXPECT_EQ(columnArrow(&view, FileNameColumn), ColumnArrow::Down);
  // Visits the columns as one change of sorting would: the arrow must leave the name column, and
  // the calls for columns after the duration must not take its arrow away.
  for (int column = 0; column < FileColumnCount; ++column)
    SetColumnImage(&view, column, true, column == DurationColumn);
  for (int column = 0; column < FileColumnCount; ++column)
    EXPECT_EQ(columnArrow(&view, column), column == DurationColumn ? ColumnArrow::Up : ColumnArrow::None) << column;
}
