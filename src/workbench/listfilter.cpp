#include "workbench/listfilter.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

#include "workbench/filelist.h"

namespace {

bool isAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

std::string searchFolded(const QString& text) {
  // Most names are plain ASCII: those skip the normalization, which costs far more than the scan of a row.
  if (isAscii(text)) {
    std::string folded;
    folded.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) folded.push_back(static_cast<char>(c.toLower().unicode()));
    return folded;
  }
  // The compatibility decomposition splits a letter from its accents (and a ligature into its letters).
  QString bare;
  for (const QChar c : text.normalized(QString::NormalizationForm_KD))
    if (c.category() != QChar::Mark_NonSpacing) bare += c;
  return bare.toCaseFolded().toStdString();
}

std::string searchKey(const FileRow& row) {
  return searchFolded(row.name + '\n' + row.title + '\n' + row.artist + '\n' + row.album);
}

void connectFilterBox(QLineEdit* box, QTableView* list, FileListModel* model) {
  QObject::connect(box, &QLineEdit::textChanged, list, [list, model](const QString& text) {
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    const std::string kept = selected.isEmpty() ? std::string() : model->row(selected.first().row()).fileName;
    model->setFilter(text);
    if (kept.empty()) return;
    for (int row = 0; row < model->rowCount(); ++row)
      if (model->row(row).fileName == kept) {
        list->selectRow(row);
        list->scrollTo(model->index(row, 0));
        return;
      }
  });
}
