// The rows of the file list, their model, and how the list sorts and shows its sort arrow.
#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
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

// Case-insensitive for A to Z only, character codes otherwise: negative, 0 or positive.
int compareText(const QString& first, const QString& second);

// Negative puts the first row first. Text columns compare negated (a track number by its length
// first, so that 9 comes before 10); durations and dates give +1 when
// the first is larger, else -1 (also when equal); the whole result is negated when sortDown is false.
int compareRows(const FileRow& first, const FileRow& second, int sortColumn, bool sortDown);

class FileListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using Compare = std::function<int(const FileRow&, const FileRow&)>;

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

  // The comparison behind sortRows() and automatic re-sorting.
  void setCompare(Compare compare) { compare_ = std::move(compare); }
  // Sorts by the comparison's sign; rows it does not order stay in their current order.
  void sortRows();
  // While on, every change keeps the rows sorted; turning it on sorts once.
  void setAutoSort(bool on);
  bool autoSort() const { return autoSort_; }

private:
  std::size_t listIndex(int shownIndex) const;
  bool passes(const FileRow& row) const;
  void applyFilter();

  std::vector<FileRow> rows_;
  // With a filter: the places in rows_ of the rows shown, in their order.
  std::vector<std::size_t> shown_;
  std::string filter_;
  std::vector<FileRow> pending_;
  QTimer batchTimer_;
  Compare compare_;
  bool autoSort_ = false;
};

// Gives each column its width, widened where the caption and a sort arrow would not fit the
// header's font.
void fitColumnWidths(QTableView* list, const std::array<int, ListColumnCount>& widths);

enum class ColumnArrow { None, Up, Down };

// The header format of one column: the sort arrow (up or down) on a sorted column, none on the others.
void SetColumnImage(QTableView* list, int column, bool upArrow, bool sorted);
ColumnArrow columnArrow(const QTableView* list, int column);
