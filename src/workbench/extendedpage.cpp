/*
 * Shows a file's extended fields in a column of edit boxes and works out what the user changed.
 * showFile keeps the path and the tag as read, and changes compares the boxes with that tag. Box,
 * label and field belong together by index.
 */
#include "workbench/extendedpage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/panelview.h"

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
  const std::optional<ExtendedTag> tag = path.empty() ? std::nullopt : readExtendedFields(path);
  // Stays empty after a failed read, which keeps changes from using the older shownTag_.
  shownPath_ = tag ? path : std::string();
  setEnabled(tag.has_value());
  if (!tag) return;
  shownTag_ = *tag;
  for (std::size_t i = 0; i < edits_.size(); ++i) edits_[i]->setText(QString::fromStdString(extendedField(*tag, i)));
}

std::vector<KeyChange> ExtendedPage::changes(const std::string& path) const {
  // A different path gives no changes, so one file's texts cannot end up in another.
  if (shownPath_.empty() || path != shownPath_) return {};
  return extendedChanges(shownTag_, fields());
}

ExtendedTag ExtendedPage::fields() const {
  ExtendedTag tag;
  for (std::size_t i = 0; i < edits_.size(); ++i) extendedField(tag, i) = edits_[i]->text().toStdString();
  return tag;
}
