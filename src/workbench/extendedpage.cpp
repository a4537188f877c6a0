#include "workbench/extendedpage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/dispatch.h"

namespace {

// A row that can both read and write the fields; none otherwise.
const RowDeclaration* extendedRow(const std::string& path) {
  const RowDeclaration* row = path.empty() ? nullptr : declarationFor(path);
  return row && row->readExtended && row->saveExtended ? row : nullptr;
}

}  // namespace

ExtendedPage::ExtendedPage(QWidget* parent) : QWidget(parent) {
  auto* form = new QFormLayout(this);
  form->setHorizontalSpacing(8);
  form->setVerticalSpacing(7);
  for (std::size_t i = 0; i < edits_.size(); ++i) {
    edits_[i] = new QLineEdit(this);
    edits_[i]->setMinimumHeight(21);
    form->addRow(QString(ExtendedFieldLabels[i]) + ":", edits_[i]);
  }
  setEnabled(false);
}

void ExtendedPage::showFile(const std::string& path) {
  for (QLineEdit* edit : edits_) edit->clear();
  const RowDeclaration* row = extendedRow(path);
  const std::optional<ExtendedTag> tag = row ? row->readExtended(path) : std::nullopt;
  shownRow_ = tag ? row : nullptr;
  shownPath_ = path;
  setEnabled(shownRow_ != nullptr);
  if (!tag) return;
  shownTag_ = *tag;
  for (std::size_t i = 0; i < edits_.size(); ++i) edits_[i]->setText(QString::fromStdString(extendedField(*tag, i)));
}

bool ExtendedPage::saveFile(const std::string& path) const {
  if (!shownRow_ || path != shownPath_) return true;
  // The eight fields' save keeps these items, but writes the track number alone: a total is written back.
  const ExtendedTag edited = fields();
  if (edited == shownTag_ && shownTag_.TrackTotal.empty()) return true;
  return underOneLock(path, [&] { return shownRow_->saveExtended(path, edited); });
}

ExtendedTag ExtendedPage::fields() const {
  ExtendedTag tag;
  for (std::size_t i = 0; i < edits_.size(); ++i) extendedField(tag, i) = edits_[i]->text().toStdString();
  return tag;
}
