/*
 * Holds the planned files of a conversion as the rows of a three-column table. The rows come in
 * batches through append(), and takeProblems() writes the reasons for refusal into rows already
 * there, so it must follow the appends it concerns. data() works out text, colour and tool tip
 * from the row at each request.
 */
#include "workbench/previewmodel.h"

#include <QBrush>
#include <QFile>

#include <unordered_map>

PreviewModel::PreviewModel(std::string folder, bool renames, QObject* parent)
    : QAbstractTableModel(parent), folder_(std::move(folder)), renames_(renames) {
  // The closing slash keeps a sibling folder from matching in shown(): with "/m/a/", "/m/a/x.mp3"
  // shows as "x.mp3", while "/m/ab/x.mp3" stays whole.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

void PreviewModel::clear() {
  beginResetModel();
  files_.clear();
  endResetModel();
}

void PreviewModel::append(std::vector<PlannedFile> files) {
  // With no files the last row would come before the first, a range beginInsertRows() does not
  // accept.
  if (files.empty()) return;
  const int first = static_cast<int>(files_.size());
  beginInsertRows({}, first, first + static_cast<int>(files.size()) - 1);
  for (PlannedFile& file : files) files_.push_back(std::move(file));
  endInsertRows();
}

void PreviewModel::takeProblems(const std::vector<PlannedFile>& settled) {
  std::unordered_map<std::string, std::size_t> rowOf;
  // emplace keeps the first row of a path that occurs twice; a settled file without a row is
  // passed over.
  for (std::size_t row = 0; row < files_.size(); ++row) rowOf.emplace(files_[row].path, row);
  for (const PlannedFile& file : settled)
    if (const auto found = rowOf.find(file.path); found != rowOf.end()) files_[found->second].problem = file.problem;
  if (!files_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int PreviewModel::rowCount(const QModelIndex& parent) const {
  // The cells of a table have no children, hence no rows below a valid parent.
  return parent.isValid() ? 0 : static_cast<int>(files_.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QString PreviewModel::shown(const std::string& path) const {
  const std::string below = path.starts_with(folder_) ? path.substr(folder_.size()) : path;
  return QFile::decodeName(below.c_str());
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const PlannedFile& file = files_[static_cast<std::size_t>(index.row())];
  const bool refused = !file.problem.empty();
  if (role == Qt::ForegroundRole && refused) return QBrush(Qt::red);
  if (role == Qt::ToolTipRole && refused) return QString::fromStdString(file.problem);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 0: return shown(file.path);
    case 1: return renames_ ? shown(file.path) : QString::fromStdString(file.before);
    default:
      if (refused) return QString::fromStdString(file.problem);
      return renames_ ? shown(file.after) : QString::fromStdString(file.after);
  }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const captions[] = {"File", "Now", "Becomes"};
  return captions[section];
}
