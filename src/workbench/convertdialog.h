// A dialog of the Convert menu: the conversion's options (a format with the last ten used), the
// preview of every selected file built a slice at a time so that the window never stalls, and OK,
// which is offered once the preview is complete and something would change.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "core/conversion.h"

class PreviewModel;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class QTimer;

class ConvertDialog : public QDialog {
  Q_OBJECT
public:
  ConvertDialog(ConversionKind kind, std::vector<std::string> paths, std::string folder, QWidget* parent);

  ConversionKind kind() const { return kind_; }
  // The conversion of the shown options and its settled plan, once the preview is complete.
  const std::optional<Conversion>& conversion() const { return conversion_; }
  const std::vector<PlannedFile>& settledFiles() const { return settled_; }
  bool previewComplete() const { return complete_; }
  PreviewModel* preview() const { return model_; }
  // The dialog's caption, which also names its format history.
  static QString caption(ConversionKind kind);

  // The options, reachable for tests.
  QComboBox* formatBox = nullptr;
  QCheckBox* windowsSafeBox = nullptr;
  QSpinBox* startBox = nullptr;
  QCheckBox* totalBox = nullptr;
  QCheckBox* byFolderBox = nullptr;
  QCheckBox* discBox = nullptr;
  QSpinBox* discStartBox = nullptr;
  QLineEdit* keysEdit = nullptr;
  QComboBox* modeBox = nullptr;
  QLineEdit* smallWordsEdit = nullptr;
  QLineEdit* fromEdit = nullptr;
  QLineEdit* toEdit = nullptr;
  QCheckBox* regexBox = nullptr;
  QCheckBox* ignoreCaseBox = nullptr;
  QCheckBox* tidyBox = nullptr;
  QDialogButtonBox* buttons = nullptr;

signals:
  void previewFinished();

public slots:
  void accept() override;

private:
  void addOptions(QFormLayout* form);
  QCheckBox* addCheck(QFormLayout* form, const QString& text);
  ConversionRequest request() const;
  // Starts the preview again a moment after the last change of an option.
  void optionsChanged();
  void restartPreview();
  void previewSlice();
  void showSummary();

  ConversionKind kind_;
  std::vector<std::string> paths_;
  std::optional<Conversion> conversion_;
  std::vector<PlannedFile> settled_;
  std::size_t planned_ = 0;
  // Counts the previews started: a settling that ends after a newer start is dropped.
  unsigned generation_ = 0;
  bool complete_ = false;
  PreviewModel* model_;
  QTableView* table_;
  QLabel* summary_;
  QTimer* restart_;
  QTimer* slice_;
};
