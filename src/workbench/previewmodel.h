// The preview table of a conversion: each selected file as it is and as it becomes, the files the
// conversion would leave as they are in red with the reason.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "core/conversion.h"

class PreviewModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // Names are shown below the folder; a rename shows the new name, the others the keys before and after.
  PreviewModel(std::string folder, bool renames, QObject* parent = nullptr);

  void clear();
  void append(std::vector<PlannedFile> files);
  // The problems the settling found, matched to the rows by path.
  void takeProblems(const std::vector<PlannedFile>& settled);
  const std::vector<PlannedFile>& files() const { return files_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  QString shown(const std::string& path) const;

  std::string folder_;
  bool renames_;
  std::vector<PlannedFile> files_;
};
