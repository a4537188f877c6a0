// The Convert menu: each of its dialogs previews the conversion of the selected files, and its OK runs
// the conversion as a batch with its progress dialog; the batch is the next undo step.
#include <QMenuBar>

#include "core/conversion.h"
#include "workbench/convertdialog.h"
#include "workbench/foldertree.h"
#include "workbench/mainwindow.h"

namespace {

constexpr ConversionKind convertKinds[] = {ConversionKind::rename, ConversionKind::fromName, ConversionKind::number,
                                           ConversionKind::changeCase, ConversionKind::replace};

}  // namespace

void TMainForm::createConvertMenu() {
  ConvertMenu = menuBar()->addMenu("&Convert");
  for (std::size_t i = 0; i < ConvertActions.size(); ++i) {
    const ConversionKind kind = convertKinds[i];
    ConvertActions[i] = ConvertMenu->addAction(ConvertDialog::caption(kind) + "...");
    connect(ConvertActions[i], &QAction::triggered, this, [this, kind] { convertActionExecute(kind); });
  }
}

void TMainForm::convertActionExecute(ConversionKind kind) {
  if (!settleEdits()) return;
  const std::vector<std::string> paths = selectedfiles();
  if (paths.empty()) return;
  auto* dialog = new ConvertDialog(kind, paths, ShellTreeView1->selectedPath(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { carryOut(*dialog); });
  dialog->open();
}

void TMainForm::carryOut(const ConvertDialog& dialog) {
  const std::vector<PlannedFile>& files = dialog.settledFiles();
  runFileBatch(ConvertDialog::caption(dialog.kind()), plannedPaths(files), dialog.conversion()->step(files));
  // Renamed files leave their rows: the folder is listed again.
  if (dialog.kind() == ConversionKind::rename) RefreshActionExecute();
  showSelection();
}
