#include "workbench/filelist.h"

#include <QDate>
#include <QHeaderView>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>
#include <iterator>
#include <numeric>

#include "workbench/listfilter.h"

namespace {

constexpr std::int64_t dayZero = -2209161600;  // 30 December 1899, 00:00 UTC

const char* const headers[ListColumnCount] = {"File",  "Title", "Artist", "Duration", "Last Modified",
                                              "Album", "Track", "Year",   "Genre"};

char16_t upperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

int greaterOrNot(std::int64_t first, std::int64_t second) { return first > second ? 1 : -1; }

int compareTracks(const QString& first, const QString& second) {
  if (first.size() != second.size()) return first.size() < second.size() ? -1 : 1;
  return compareText(first, second);
}

}  // namespace

QString shortDate(std::optional<std::time_t> modified, const QLocale& locale) {
  QDate date(1899, 12, 30);
  std::tm local{};
  if (modified && localtime_r(&*modified, &local) != nullptr)
    date = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return locale.toString(date, QLocale::ShortFormat);
}

std::int64_t sortTime(std::optional<std::time_t> modified) {
  return modified ? static_cast<std::int64_t>(*modified) : dayZero;
}

int compareText(const QString& first, const QString& second) {
  const qsizetype common = std::min(first.size(), second.size());
  for (qsizetype i = 0; i < common; ++i) {
    const char16_t a = upperAscii(first[i].unicode());
    const char16_t b = upperAscii(second[i].unicode());
    if (a != b) return a < b ? -1 : 1;
  }
  return first.size() == second.size() ? 0 : (first.size() < second.size() ? -1 : 1);
}

int compareRows(const FileRow& first, const FileRow& second, int sortColumn, bool sortDown) {
  int r = 0;
  switch (sortColumn) {
    case FileNameColumn: r = -compareText(first.name, second.name); break;
    case TitleColumn: r = -compareText(first.title, second.title); break;
    case ArtistColumn: r = -compareText(first.artist, second.artist); break;
    case DurationColumn: r = greaterOrNot(first.seconds, second.seconds); break;
    case DateColumn: r = greaterOrNot(first.modified, second.modified); break;
    case AlbumColumn: r = -compareText(first.album, second.album); break;
    case TrackColumn: r = -compareTracks(first.track, second.track); break;
    case YearColumn: r = -compareText(first.year, second.year); break;
    case GenreColumn: r = -compareText(first.genre, second.genre); break;
    default: break;
  }
  return sortDown ? r : -r;
}

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {
  batchTimer_.setSingleShot(true);
  batchTimer_.setInterval(100);
  connect(&batchTimer_, &QTimer::timeout, this, &FileListModel::showPendingRows);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(filter_.empty() ? rows_.size() : shown_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ListColumnCount; }

std::size_t FileListModel::listIndex(int shownIndex) const {
  const auto index = static_cast<std::size_t>(shownIndex);
  return filter_.empty() ? index : shown_[index];
}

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

void FileListModel::append(FileRow row) {
  row.searchKey = searchKey(row);
  pending_.push_back(std::move(row));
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
  if (shownCount > 0) beginInsertRows({}, first, first + shownCount - 1);
  for (FileRow& row : pending_) {
    if (!filter_.empty() && passes(row)) shown_.push_back(rows_.size());
    rows_.push_back(std::move(row));
  }
  pending_.clear();
  if (shownCount > 0) endInsertRows();
}

void FileListModel::clear() {
  batchTimer_.stop();
  pending_.clear();
  beginResetModel();
  rows_.clear();
  shown_.clear();
  endResetModel();
}

void FileListModel::setTitleArtist(int index, const QString& title, const QString& artist) {
  FileRow& r = rows_[listIndex(index)];
  r.title = title;
  r.artist = artist;
  r.searchKey = searchKey(r);
  emit dataChanged(this->index(index, TitleColumn), this->index(index, ArtistColumn));
  if (autoSort_) sortRows();
}

// The row stays shown even when its new texts no longer pass the filter: it is the one being edited.
void FileListModel::replaceCells(int index, FileRow cells) {
  cells.searchKey = searchKey(cells);
  rows_[listIndex(index)] = std::move(cells);
  emit dataChanged(this->index(index, 0), this->index(index, ListColumnCount - 1));
  if (autoSort_) sortRows();
}

void FileListModel::setFilter(const QString& text) {
  std::string folded = searchFolded(text);
  if (folded == filter_) return;
  beginResetModel();
  filter_ = std::move(folded);
  applyFilter();
  endResetModel();
}

void FileListModel::applyFilter() {
  shown_.clear();
  if (filter_.empty()) return;
  for (std::size_t index = 0; index < rows_.size(); ++index)
    if (passes(rows_[index])) shown_.push_back(index);
}

void FileListModel::sortRows() {
  showPendingRows();
  if (!compare_ || rows_.size() < 2) return;
  // The comparison may order two rows both ways (equal durations give -1 either way); such rows are
  // taken as equal, which keeps the ordering strict and weak, and the stable sort keeps them in place.
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    const FileRow& first = rows_[static_cast<std::size_t>(a)];
    const FileRow& second = rows_[static_cast<std::size_t>(b)];
    return compare_(first, second) < 0 && compare_(second, first) > 0;
  });

  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newPlace(rows_.size());
  std::vector<FileRow> sorted;
  sorted.reserve(rows_.size());
  for (int place = 0; place < static_cast<int>(order.size()); ++place) {
    newPlace[static_cast<std::size_t>(order[static_cast<std::size_t>(place)])] = place;
    sorted.push_back(std::move(rows_[static_cast<std::size_t>(order[static_cast<std::size_t>(place)])]));
  }
  rows_ = std::move(sorted);
  // The same rows stay shown, in their new order: a row edited so that it no longer passes the filter
  // stays until the filter changes.
  if (!filter_.empty()) {
    std::vector<std::pair<std::size_t, int>> moved;  // a shown row's new place in rows_, its old shown place
    moved.reserve(shown_.size());
    for (std::size_t place = 0; place < shown_.size(); ++place)
      moved.emplace_back(static_cast<std::size_t>(newPlace[shown_[place]]), static_cast<int>(place));
    std::sort(moved.begin(), moved.end());
    std::vector<int> newShownPlace(shown_.size());
    for (std::size_t place = 0; place < moved.size(); ++place) {
      shown_[place] = moved[place].first;
      newShownPlace[static_cast<std::size_t>(moved[place].second)] = static_cast<int>(place);
    }
    newPlace = std::move(newShownPlace);
  }
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before)
    after.push_back(this->index(newPlace[static_cast<std::size_t>(index.row())], index.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::setAutoSort(bool on) {
  autoSort_ = on;
  if (on) sortRows();
}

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
    header->setSortIndicator(-1, Qt::AscendingOrder);
  }
}

ColumnArrow columnArrow(const QTableView* list, int column) {
  const QHeaderView* header = list->horizontalHeader();
  if (!header->isSortIndicatorShown() || header->sortIndicatorSection() != column) return ColumnArrow::None;
  return header->sortIndicatorOrder() == Qt::DescendingOrder ? ColumnArrow::Up : ColumnArrow::Down;
}
