/*
 * Keeps the rows of the file list and shows them filtered and sorted while each row keeps its
 * index in rows_. order_ lists those indexes in list order, and shown_ the filtered ones, used
 * only while there is a filter. New rows wait in pending_ until showPendingRows adds them in one
 * insertion. sorted_ and keys_ hold the chosen column's order ready, and new batches are merged
 * into it while presorted_ is true. An edit or a new sort order clears that flag, and sortRows
 * then sorts anew before applying the order.
 */
#include "workbench/filelist.h"

#include <QDate>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <string_view>

#include "workbench/listfilter.h"

namespace {

// 25569 days of 86400 seconds before 1 January 1970.
constexpr std::int64_t dayZero = -2209161600;  // 30 December 1899, 00:00 UTC

const char* const headers[ListColumnCount] = {"File",  "Title", "Artist", "Duration", "Last Modified",
                                              "Album", "Track", "Year",   "Genre"};

enum class KeyKind { Text, Number, None };

// A column outside the list has no key, so its rows all count as equal and a stable sort keeps
// their order.
KeyKind keyKind(int column) {
  switch (column) {
    case DurationColumn:
    case DateColumn: return KeyKind::Number;
    case FileNameColumn:
    case TitleColumn:
    case ArtistColumn:
    case AlbumColumn:
    case TrackColumn:
    case YearColumn:
    case GenreColumn: return KeyKind::Text;
    default: return KeyKind::None;
  }
}

const QString& columnText(const FileRow& row, int column) {
  switch (column) {
    case TitleColumn: return row.title;
    case ArtistColumn: return row.artist;
    case AlbumColumn: return row.album;
    case TrackColumn: return row.track;
    case YearColumn: return row.year;
    case GenreColumn: return row.genre;
    default: return row.name;
  }
}

std::int64_t columnNumber(const FileRow& row, int column) {
  return column == DurationColumn ? row.seconds : column == DateColumn ? row.modified : 0;
}

// Folds only a to z. Other letters keep their code, so é sorts after Z in every locale.
char16_t upperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

// Each unit as two big-endian bytes: comparing the bytes (memcmp) compares the units.
void appendUnit(std::string& out, char16_t unit) {
  // With the high byte first, U+0100 becomes 01 00 and sorts after U+00FF, which is 00 FF.
  out.push_back(static_cast<char>(unit >> 8));
  out.push_back(static_cast<char>(unit & 0xFF));
}

// The column's text as it sorts; a track number leads with its length, so that 9 comes before 10.
void appendSortText(std::string& out, const FileRow& row, int column) {
  const QString& text = columnText(row, column);
  // In hexadecimal units track 9 becomes 0001 0039 and track 10 becomes 0002 0031 0030, so the
  // length decides first. It is capped at 65535 to fit one unit.
  if (column == TrackColumn) appendUnit(out, static_cast<char16_t>(std::min<qsizetype>(text.size(), 0xFFFF)));
  for (const QChar c : text) appendUnit(out, upperAscii(c.unicode()));
}

}  // namespace

namespace {

// A missing time, or one that localtime_r cannot convert, gives the date of dayZero. The tm
// structure counts years from 1900 and months from 0, hence the two additions.
QDate localDate(std::optional<std::time_t> modified) {
  std::tm local{};
  if (modified && localtime_r(&*modified, &local) != nullptr)
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return QDate(1899, 12, 30);
}

}  // namespace

QString shortDate(std::optional<std::time_t> modified, const QLocale& locale) {
  return locale.toString(localDate(modified), QLocale::ShortFormat);
}

// Keeps the formatted text by local day, so files changed at different hours of one day are
// formatted once.
QString ShortDates::operator()(std::optional<std::time_t> modified) {
  const QDate date = localDate(modified);
  auto known = texts_.constFind(date);
  if (known == texts_.constEnd()) known = texts_.insert(date, shortDate(modified, locale_));
  return *known;
}

// Files without a time sort by the date that shortDate shows for them.
std::int64_t sortTime(std::optional<std::time_t> modified) {
  return modified ? static_cast<std::int64_t>(*modified) : dayZero;
}

SortKeys::SortKeys(const std::vector<FileRow>& rows, int column) : column_(column) {
  if (keyKind(column) == KeyKind::Text) {
    textEnds_.reserve(rows.size());
    // Two bytes for each UTF-16 unit, and two more for the length that leads a track text.
    // Reserving the sum avoids copying texts_ as it grows.
    texts_.reserve(std::accumulate(rows.begin(), rows.end(), std::size_t{0}, [column](std::size_t sum, const FileRow& row) {
      return sum + 2 * static_cast<std::size_t>(columnText(row, column).size()) + 2;
    }));
  } else if (keyKind(column) == KeyKind::Number) {
    numbers_.reserve(rows.size());
  }
  for (const FileRow& row : rows) append(row);
}

// Keys must be added in the order of the rows, because compare finds a key by its row's index.
void SortKeys::append(const FileRow& row) {
  switch (keyKind(column_)) {
    case KeyKind::Text:
      appendSortText(texts_, row, column_);
      textEnds_.push_back(texts_.size());
      break;
    case KeyKind::Number: numbers_.push_back(columnNumber(row, column_)); break;
    case KeyKind::None: break;
  }
}

int SortKeys::compare(std::size_t first, std::size_t second, bool sortDown) const {
  // The texts lie end to end, and textEnds_ holds where each one stops. After "ab" and "c" it
  // holds 4 and 6, so row 1 is the two bytes from 4.
  const auto text = [this](std::size_t row) {
    const std::size_t start = row == 0 ? 0 : textEnds_[row - 1];
    return std::string_view(texts_).substr(start, textEnds_[row] - start);
  };
  int r = 0;
  switch (keyKind(column_)) {
    case KeyKind::Text: {
      const int order = text(first).compare(text(second));
      r = (order < 0) - (order > 0);
      break;
    }
    case KeyKind::Number: r = numbers_[first] > numbers_[second] ? 1 : -1; break;
    case KeyKind::None: break;
  }
  return sortDown ? r : -r;
}

bool SortKeys::before(std::size_t first, std::size_t second, bool sortDown) const {
  // The comparison may order two numbers both ways (equal durations give -1 either way); such rows
  // are taken as equal, which keeps the ordering strict and weak. Texts compare both ways alike.
  return compare(first, second, sortDown) < 0 &&
         (keyKind(column_) == KeyKind::Text || compare(second, first, sortDown) > 0);
}

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {
  // The first waiting row starts the timer, and the rows that arrive in the next 100 ms are shown
  // with it.
  batchTimer_.setSingleShot(true);
  batchTimer_.setInterval(100);
  connect(&batchTimer_, &QTimer::timeout, this, &FileListModel::showPendingRows);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no rows below them.
  if (parent.isValid()) return 0;
  return static_cast<int>(filter_.empty() ? order_.size() : shown_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ListColumnCount; }

// Turns a row as the view counts it into an index of rows_. It must lie between 0 and rowCount() -
// 1.
std::size_t FileListModel::listIndex(int shownIndex) const {
  const auto index = static_cast<std::size_t>(shownIndex);
  return filter_.empty() ? order_[index] : shown_[index];
}

// A plain search is enough, because the filter was folded in setFilter and the row's searchKey was
// made when the row was stored or edited.
bool FileListModel::passes(const FileRow& row) const {
  return filter_.empty() || row.searchKey.find(filter_) != std::string::npos;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const FileRow& r = row(index.row());
  switch (index.column()) {
    case FileNameColumn: return r.name;
    case TitleColumn: return r.title;
    case ArtistColumn: return r.artist;
    case DurationColumn: return r.duration;
    case DateColumn: return r.date;
    case AlbumColumn: return r.album;
    case TrackColumn: return r.track;
    case YearColumn: return r.year;
    case GenreColumn: return r.genre;
    default: return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ListColumnCount) return {};
  if (role == Qt::DisplayRole) return QString(headers[section]);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

// Copies of a QString share their characters, so a thousand rows by one artist can hold the name
// once. The first text of its kind enters the set and later equal ones are replaced by it.
void FileListModel::shareRepeatedTexts(FileRow& row) {
  for (QString* text : {&row.artist, &row.duration, &row.album, &row.track, &row.year, &row.genre}) {
    const auto known = sharedTexts_.constFind(*text);
    if (known != sharedTexts_.constEnd())
      *text = *known;
    else
      sharedTexts_.insert(*text);
  }
}

void FileListModel::append(FileRow row) {
  shareRepeatedTexts(row);
  row.searchKey = searchKey(row);
  pending_.push_back(std::move(row));
  // Automatic sorting shows and places the row at once. Otherwise a running timer is left alone,
  // so a steady stream of rows cannot keep putting off its own display.
  if (autoSort_)
    sortRows();
  else if (!batchTimer_.isActive())
    batchTimer_.start();
}

void FileListModel::showPendingRows() {
  batchTimer_.stop();
  if (pending_.empty()) return;
  const int first = rowCount();
  int shownCount = static_cast<int>(pending_.size());
  if (!filter_.empty())
    shownCount = static_cast<int>(std::count_if(pending_.begin(), pending_.end(), [this](const FileRow& row) { return passes(row); }));
  // Only rows that pass the filter are announced: with 3 rows shown and 2 of 5 waiting ones
  // passing, the view hears of rows 3 to 4. If none pass, the rows are stored without a signal,
  // since an empty range cannot be announced.
  if (shownCount > 0) beginInsertRows({}, first, first + shownCount - 1);
  const std::size_t firstNew = rows_.size();
  for (FileRow& row : pending_) {
    // The size of rows_ is the index this row is about to get. The filter has to be asked before
    // the row is moved away.
    order_.push_back(rows_.size());
    if (!filter_.empty() && passes(row)) shown_.push_back(rows_.size());
    rows_.push_back(std::move(row));
  }
  pending_.clear();
  // Only sorted_ takes the new rows in their sorted places; in order_ they stay at the end until
  // sortRows runs.
  if (presorted_) mergeIntoSorted(firstNew);
  if (shownCount > 0) endInsertRows();
}

void FileListModel::clear() {
  batchTimer_.stop();
  pending_.clear();
  beginResetModel();
  rows_.clear();
  order_.clear();
  shown_.clear();
  keys_ = SortKeys({}, sortColumn_);
  sorted_.clear();
  sharedTexts_.clear();
  // Empty keys and an empty order count as sorted, so the batches that follow are merged in. The
  // sort column and the filter are kept.
  presorted_ = true;
  endResetModel();
}

void FileListModel::setTitleArtist(int index, const QString& title, const QString& artist) {
  FileRow& r = rows_[listIndex(index)];
  r.title = title;
  r.artist = artist;
  r.searchKey = searchKey(r);
  // keys_ still holds the old texts, so the next sort must build the keys again.
  presorted_ = false;
  // Announced before sorting, while index is still this row's place.
  emit dataChanged(this->index(index, TitleColumn), this->index(index, ArtistColumn));
  if (autoSort_) sortRows();
}

// The row stays shown even when its new texts no longer pass the filter: it is the one being edited.
void FileListModel::replaceCells(int index, FileRow cells) {
  cells.searchKey = searchKey(cells);
  rows_[listIndex(index)] = std::move(cells);
  presorted_ = false;
  emit dataChanged(this->index(index, 0), this->index(index, ListColumnCount - 1));
  if (autoSort_) sortRows();
}

void FileListModel::setFilter(const QString& text) {
  std::string folded = searchFolded(text);
  // Compared after folding, so a text that searches for the same thing does not reset the view.
  if (folded == filter_) return;
  beginResetModel();
  filter_ = std::move(folded);
  shown_.clear();
  if (!filter_.empty()) {
    // The rows are searched in the order they lie in memory, which is several times faster than in
    // the list's order, then taken in the list's order.
    std::vector<bool> passing(rows_.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) passing[index] = passes(rows_[index]);
    for (const std::size_t index : order_)
      if (passing[index]) shown_.push_back(index);
  }
  endResetModel();
}

void FileListModel::setSortOrder(int column, bool sortDown) {
  sortColumn_ = column;
  sortDown_ = sortDown;
  presorted_ = false;
  sortRows();
}

// Works out the order without changing what the view shows; sortRows applies it.
void FileListModel::presort() {
  keys_ = SortKeys(rows_, sortColumn_);
  sorted_ = order_;
  // Rows that neither comes before the other keep their places.
  std::stable_sort(sorted_.begin(), sorted_.end(),
                   [this](std::size_t first, std::size_t second) { return keys_.before(first, second, sortDown_); });
  presorted_ = true;
}

void FileListModel::mergeIntoSorted(std::size_t firstNew) {
  // The new rows need their keys before they can be compared, and later batches rely on keys_
  // covering all of rows_.
  for (std::size_t index = firstNew; index < rows_.size(); ++index) keys_.append(rows_[index]);
  std::vector<std::size_t> added(rows_.size() - firstNew);
  std::iota(added.begin(), added.end(), firstNew);
  const auto before = [this](std::size_t first, std::size_t second) { return keys_.before(first, second, sortDown_); };
  std::stable_sort(added.begin(), added.end(), before);
  // The rows there before come first among equals, as a stable sort of the whole list would keep them.
  std::vector<std::size_t> merged;
  merged.reserve(sorted_.size() + added.size());
  // With 2, 0, 1 sorted already and new rows 3 and 4, where 4 belongs first and 3 last, the result
  // is 4, 2, 0, 1, 3.
  std::merge(sorted_.begin(), sorted_.end(), added.begin(), added.end(), std::back_inserter(merged), before);
  sorted_ = std::move(merged);
}

void FileListModel::sortRows() {
  // Waiting rows join first, so that they take part in the sort.
  showPendingRows();
  if (!presorted_) presort();
  if (order_.size() < 2) return;
  // A copy, because sorted_ is still needed for merging later batches.
  std::vector<std::size_t> sorted = sorted_;

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The same rows stay shown, in their new order: a row edited so that it no longer passes the filter
  // stays until the filter changes.
  std::vector<std::size_t> shownAfter;
  if (!filter_.empty()) {
    std::vector<bool> isShown(rows_.size());
    for (const std::size_t index : shown_) isShown[index] = true;
    shownAfter.reserve(shown_.size());
    for (const std::size_t index : sorted)
      if (isShown[index]) shownAfter.push_back(index);
  }
  const std::vector<std::size_t>& before = filter_.empty() ? order_ : shown_;
  const std::vector<std::size_t>& after = filter_.empty() ? sorted : shownAfter;
  // Persistent indexes, such as those of the selection, must follow their rows. If the order goes
  // from 0, 1, 2 to 2, 0, 1, placeAfter is 1, 2, 0, and an index at place 0 moves to place 1.
  // before and after refer to vectors that are moved below, so the mapping has to be finished
  // first.
  std::vector<int> placeAfter(rows_.size());
  for (std::size_t place = 0; place < after.size(); ++place) placeAfter[after[place]] = static_cast<int>(place);
  const QModelIndexList persistentBefore = persistentIndexList();
  QModelIndexList persistentAfter;
  persistentAfter.reserve(persistentBefore.size());
  for (const QModelIndex& index : persistentBefore)
    persistentAfter.push_back(this->index(placeAfter[before[static_cast<std::size_t>(index.row())]], index.column()));
  order_ = std::move(sorted);
  if (!filter_.empty()) shown_ = std::move(shownAfter);
  changePersistentIndexList(persistentBefore, persistentAfter);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::setAutoSort(bool on) {
  autoSort_ = on;
  // Switching it off leaves the rows where they are.
  if (on) sortRows();
}

// Measures each caption together with a sort arrow, so that it still fits when its column is
// sorted. The given width is a minimum: 40 where 58 is needed gives 58.
void fitColumnWidths(QTableView* list, const std::array<int, ListColumnCount>& widths) {
  QHeaderView* header = list->horizontalHeader();
  for (int column = 0; column < ListColumnCount; ++column) {
    QStyleOptionHeader caption;
    caption.initFrom(header);
    caption.orientation = Qt::Horizontal;
    caption.text = header->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    caption.sortIndicator = QStyleOptionHeader::SortDown;
    const int needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &caption, {}, header).width();
    list->setColumnWidth(column, std::max(widths[static_cast<std::size_t>(column)], needed));
  }
}

// Qt draws the indicator of an ascending column as a down arrow and of a descending one as an up arrow.
void SetColumnImage(QTableView* list, int column, bool upArrow, bool sorted) {
  QHeaderView* header = list->horizontalHeader();
  if (sorted) {
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, upArrow ? Qt::DescendingOrder : Qt::AscendingOrder);
  } else if (header->sortIndicatorSection() == column) {
    // Reached only for the column that carries the arrow, so clearing another column leaves the
    // arrow alone. Section -1 stands for no column.
    header->setSortIndicator(-1, Qt::AscendingOrder);
  }
}

// Reads back what SetColumnImage set, so the same reversal applies: descending order means an up
// arrow.
ColumnArrow columnArrow(const QTableView* list, int column) {
  const QHeaderView* header = list->horizontalHeader();
  if (!header->isSortIndicatorShown() || header->sortIndicatorSection() != column) return ColumnArrow::None;
  return header->sortIndicatorOrder() == Qt::DescendingOrder ? ColumnArrow::Up : ColumnArrow::Down;
}
