#include "workbench/listfilter.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <iterator>
#include <utility>

#include "workbench/filelist.h"

namespace {

bool isAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Letters no decomposition splits from a base letter, as a reader would type them without the stroke
// or ligature; folded already, so only the lower-case forms.
QString withoutStrokesAndLigatures(const QString& folded) {
  static const std::pair<char16_t, const char*> letters[] = {
      {u'æ', "ae"}, {u'œ', "oe"}, {u'ø', "o"}, {u'ł', "l"}, {u'đ', "d"}, {u'ð', "d"},
      {u'þ', "th"}, {u'ħ', "h"}, {u'ı', "i"}, {u'ŧ', "t"}, {u'ƀ', "b"}, {u'ɨ', "i"}};
  QString out;
  out.reserve(folded.size());
  for (const QChar c : folded) {
    const auto* letter = std::find_if(std::begin(letters), std::end(letters),
                                      [c](const auto& entry) { return entry.first == c.unicode(); });
    if (letter != std::end(letters)) out += QLatin1String(letter->second);
    else out += c;
  }
  return out;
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
  return withoutStrokesAndLigatures(bare.toCaseFolded()).toStdString();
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
