// The rows of the file list, their model, and how the list sorts and shows its sort arrow.
#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

class QTableView;

// The five standing columns, then the optional ones, hidden until chosen from the header's menu.
enum FileColumn {
  FileNameColumn,
  TitleColumn,
  ArtistColumn,
  DurationColumn,
  DateColumn,
  FileColumnCount,
  AlbumColumn = FileColumnCount,
  TrackColumn,
  YearColumn,
  GenreColumn,
  ListColumnCount
};

struct FileRow {
  QString name;      // the caption: the file's path from the listed folder
  QString title;
  QString artist;
  QString duration;  // m:ss
  QString date;      // the locale's short date
  std::int64_t seconds = 0;
  std::int64_t modified = 0;  // the file's last change, seconds since 1970; what the date column sorts by
  std::string fileName;       // the path from the listed folder as its bytes; the caption only shows it
  QString album;
  QString track;
  QString year;
  QString genre;
  std::string searchKey;  // what the filter looks in; made when the row is added
};

// The date column of a file's last change (local time): its short-date text and its sort time.
// A time that could not be read stands for day 0, 30 December 1899.
QString shortDate(std::optional<std::time_t> modified, const QLocale& locale);
std::int64_t sortTime(std::optional<std::time_t> modified);

// shortDate for the rows of a scan, formatted once for each day: formatting a date costs more than
// reading a small file, and the files of a folder share a few days. Rows of one day share the text.
class ShortDates {
public:
  explicit ShortDates(QLocale locale) : locale_(std::move(locale)) {}
  QString operator()(std::optional<std::time_t> modified);

private:
  QLocale locale_;
  QHash<QDate, QString> texts_;
};

// What every row sorts by in one column, made once per row: a comparison of two rows then costs a
// look at two keys, not a walk through two rows' texts.
class SortKeys {
public:
  SortKeys(const std::vector<FileRow>& rows, int column);
  // The key of one more row, which takes the next place.
  void append(const FileRow& row);
  // The list's comparison of two rows, by their places; negative puts the first row first. Text
  // columns compare negated, case-insensitive for A to Z only and by character codes otherwise (a
  // track number by its length first, so that 9 comes before 10); durations and dates give +1 when
  // the first is larger, else -1 (also when equal); the whole result is negated when sortDown is false.
  int compare(std::size_t first, std::size_t second, bool sortDown) const;
  // Whether the first row goes strictly before the second: an order a sort can use.
  bool before(std::size_t first, std::size_t second, bool sortDown) const;

private:
  int column_;
  std::string texts_;                  // the sort texts of all rows, one after the other
  std::vector<std::size_t> textEnds_;  // where each row's text ends in texts_
  std::vector<std::int64_t> numbers_;
};

class FileListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit FileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The row shown at that place.
  const FileRow& row(int index) const { return rows_[listIndex(index)]; }
  // Every row listed, those the filter hides and those not shown yet included.
  int totalRows() const { return static_cast<int>(rows_.size() + pending_.size()); }
  // While automatic sorting is off (during a scan) appended rows are shown in batches, a few times a
  // second, so that the view is not redrawn for every row.
  void append(FileRow row);
  // Shows the rows appended but not shown yet.
  void showPendingRows();
  void clear();
  void setTitleArtist(int index, const QString& title, const QString& artist);
  // The row's cells read again after its file changed.
  void replaceCells(int index, FileRow cells);

  // Shows only the rows whose file name, title, artist or album holds the text, ignoring case and
  // accents; an empty text shows every row.
  void setFilter(const QString& text);
  bool filtered() const { return !filter_.empty(); }

  // Sorts by the column as SortKeys orders it, now and at every automatic re-sort; rows it does not
  // order stay in their current order.
  void setSortOrder(int column, bool sortDown);
  // While on, every change keeps the rows sorted; turning it on sorts once.
  void setAutoSort(bool on);
  bool autoSort() const { return autoSort_; }

private:
  std::size_t listIndex(int shownIndex) const;
  bool passes(const FileRow& row) const;
  void shareRepeatedTexts(FileRow& row);
  // Shows the rows in the sort order. Rows shown while automatic sorting is off are sorted as they
  // come, out of sight, so that the sort at the end of a scan of many files does not stall the window.
  void sortRows();
  // Makes sorted_ again from the keys of every row, in the list's current order.
  void presort();
  // Takes the rows from the given place in rows_ on into sorted_.
  void mergeIntoSorted(std::size_t firstNew);

  // The rows in the order they came; sorting moves only their places in order_ and shown_.
  std::vector<FileRow> rows_;
  // The places in rows_ of all rows, in the list's order.
  std::vector<std::size_t> order_;
  // With a filter: the places in rows_ of the rows shown, in the list's order.
  std::vector<std::size_t> shown_;
  std::string filter_;
  std::vector<FileRow> pending_;
  // One copy of each text that many rows repeat (artists, albums, durations...), shared by those rows.
  QSet<QString> sharedTexts_;
  QTimer batchTimer_;
  int sortColumn_ = FileNameColumn;
  bool sortDown_ = true;
  // The places in rows_ of the rows shown, in the sort order, and their keys; kept up to date as rows
  // are shown while presorted_ holds.
  SortKeys keys_{{}, FileNameColumn};
  std::vector<std::size_t> sorted_;
  bool presorted_ = true;
  bool autoSort_ = false;
};

// Gives each column its width, widened where the caption and a sort arrow would not fit the
// header's font.
void fitColumnWidths(QTableView* list, const std::array<int, ListColumnCount>& widths);

enum class ColumnArrow { None, Up, Down };

// The header format of one column: the sort arrow (up or down) on a sorted column, none on the others.
void SetColumnImage(QTableView* list, int column, bool upArrow, bool sorted);
ColumnArrow columnArrow(const QTableView* list, int column);
