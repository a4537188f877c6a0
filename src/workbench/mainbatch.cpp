// The window's commands over several selected files, the question about unsaved edits, and undo.
#include <sys/stat.h>

#include <QItemSelection>
#include <QLabel>
#include <QTableView>

#include <algorithm>
#include <map>
#include <optional>

#include "core/savehistory.h"
#include "platform/messages.h"
#include "workbench/batchrunner.h"
#include "workbench/coverpanel.h"
#include "workbench/extendedpage.h"
#include "workbench/filelist.h"
#include "workbench/foldertree.h"
#include "workbench/mainwindow.h"
#include "workbench/paneledits.h"
#include "workbench/settings.h"

namespace {

std::string inFolder(std::string folder, const std::string& name) {
  // Adds the slash only where it lacks one: "/music" and "a.mp3" give "/music/a.mp3", "/" gives
  // "/a.mp3". An empty folder would give a path at the root, which is why selectedfiles() returns
  // early without a folder.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + name;
}

}  // namespace

std::vector<std::string> TMainForm::selectedfiles() const {
  const std::string folder = ShellTreeView1->selectedPath();
  std::vector<int> rows;
  for (const QModelIndex& index : files->selectionModel()->selectedRows()) rows.push_back(index.row());
  // The selection model may report rows in the order they were selected; sorted, the paths follow
  // the list from top to bottom and the first one is the topmost file.
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> paths;
  if (folder.empty()) return paths;
  for (const int row : rows) paths.push_back(inFolder(folder, filesModel->row(row).fileName));
  return paths;
}

void TMainForm::ShowTags() {
  const std::vector<std::string> paths = selectedfiles();
  std::vector<audiotag> tags;
  for (const std::string& path : paths)
    if (audiotag tag; dispatch_.readTag(path, tag)) tags.push_back(tag);
  // Files whose tag could not be read take no part here. A field without a common value is shown
  // as an empty box.
  const CommonFields common = commonFields(tags);
  audiotag shown;
  for (std::size_t field = 0; field < TagFieldCount; ++field)
    audiotagField(shown, field) = common[field].value_or(std::string());
  filltags(shown);
  panelEdits->loaded(common);
  // The first file's cover stands for the selection; a cover edit goes to every selected file.
  coverPanel->showFile(paths.empty() ? std::string() : paths.front());
  // The extended fields are edited one file at a time.
  TabSheet2->showFile({});
  // Remembers which files the panel stands for: settleEdits() saves to these, even when the list's
  // selection has already moved on.
  shownPaths_ = paths;
}

// With no row selected the panel is left as it is.
void TMainForm::showSelection() {
  if (selectedfiles().size() > 1)
    ShowTags();
  else if (selectedRow() >= 0)
    ShowTag();
}

void TMainForm::RevertActionExecute() { showSelection(); }

void TMainForm::showSelectedCount() {
  const int count = static_cast<int>(files->selectionModel()->selectedRows().size());
  StatusBar1[1]->setText(count > 1 ? QString::number(count) + " selected" : QString());
}

// True tells the caller that it may go on and replace what the panel shows; false comes only from
// Cancel, and the caller must then stop. With askBeforeDiscardingEdits off, pending edits are
// dropped without a question.
bool TMainForm::settleEdits() {
  if (shownPaths_.empty() || (!panelEdits->any() && !coverPanel->hasPendingCoverEdit())) return true;
  if (AppConfig.askBeforeDiscardingEdits) {
    const std::string files =
        shownPaths_.size() == 1 ? shownPaths_.front() : std::to_string(shownPaths_.size()) + " files";
    switch (askSaveChanges("Save changes to the tag of " + files + "?")) {
      case SaveChoice::Cancel: return false;
      case SaveChoice::Discard: break;
      case SaveChoice::Save:
        if (shownPaths_.size() == 1) {
          saveFile(shownPaths_.front());
          refreshRows(shownPaths_);
        } else {
          saveFiles(shownPaths_);
        }
        break;
    }
  }
  panelEdits->loaded();
  coverPanel->clearPendingCoverEdit();
  return true;
}

// Selects again the files the panel stands for. Files are matched by full path, so one that the
// list doesn't show at the moment is simply not selected.
void TMainForm::restoreShownSelection() {
  QItemSelection rows;
  const std::string folder = ShellTreeView1->selectedPath();
  for (int row = 0; row < filesModel->rowCount(); ++row)
    if (std::find(shownPaths_.begin(), shownPaths_.end(), inFolder(folder, filesModel->row(row).fileName)) !=
        shownPaths_.end())
      rows.select(filesModel->index(row, 0), filesModel->index(row, ListColumnCount - 1));
  // The select() call emits its signals before it returns, so the flag has to be up around it to
  // mark the change as a restored selection and not the user's.
  restoringSelection_ = true;
  files->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  restoringSelection_ = false;
}

// False means the batch was cancelled; the pending cover edit is then kept.
bool TMainForm::saveFiles(const std::vector<std::string>& paths) {
  audiotag panel;
  savetags(panel);
  const BatchReport report =
      runFileBatch("Save Tag", paths, saveEditsStep(panel, panelEdits->edited(), coverPanel->pendingCoverEdit()));
  if (report.cancelled) return false;
  coverPanel->clearPendingCoverEdit();
  return true;
}

BatchReport TMainForm::runFileBatch(const QString& caption, const std::vector<std::string>& paths,
                                    const BatchStep& step, bool undoable) {
  // Whatever the report lists as changed is refreshed and, if undoable, remembered, even after a
  // cancelled batch. The undo commands pass false for undoable, or an undo would become the next
  // step to undo.
  const BatchReport report = runBatchWithProgress(this, caption, paths, step);
  std::vector<std::string> changed;
  for (const ChangedFile& file : report.changed) changed.push_back(file.path);
  refreshRows(changed);
  if (undoable) rememberUndo(report.changed);
  showBatchOutcome(report, paths.size());
  return report;
}

void TMainForm::rememberUndo(std::vector<ChangedFile> changed) {
  // A batch that changed nothing leaves no step, so each undo has at least one file to restore.
  if (changed.empty()) return;
  undoSteps_.push_back(std::move(changed));
  UndoSaveAction->setEnabled(true);
}

std::vector<std::string> TMainForm::selectedFilesWithKeptSaves() const {
  std::vector<std::string> kept;
  for (const std::string& path : selectedfiles())
    if (hasKeptSave(path)) kept.push_back(path);
  return kept;
}

void TMainForm::enableUndo() {
  // Runs at every selection change: the first selected file with a kept save settles it.
  const auto hasOne = [this] {
    const std::vector<std::string> selected = selectedfiles();
    return std::any_of(selected.begin(), selected.end(), hasKeptSave);
  };
  // The kept saves are looked up only when no step of this session is left.
  UndoSaveAction->setEnabled(!undoSteps_.empty() || hasOne());
}

void TMainForm::UndoSaveActionExecute() {
  // Comes before the look at undoSteps_ because settling may itself save files, and because the
  // panel is filled anew at the end.
  if (!settleEdits()) return;
  if (undoSteps_.empty()) {
    // Nothing saved since the start: the selected files' last saves the history keeps.
    if (const std::vector<std::string> paths = selectedFilesWithKeptSaves(); !paths.empty())
      runFileBatch("Undo Save", paths, undoLastSaveStep(), false);
    enableUndo();
    showSelection();
    return;
  }
  // The step is taken off first, so that enableUndo() judges by the steps that remain. The local
  // copy lives until the batch is over.
  const std::vector<ChangedFile> step = std::move(undoSteps_.back());
  undoSteps_.pop_back();
  enableUndo();
  // Backwards, so that a file renamed into the name another one left gives it up first.
  std::vector<std::string> paths;
  for (auto file = step.rbegin(); file != step.rend(); ++file) paths.push_back(file->path);
  runFileBatch("Undo Save", paths, restoreStep(step), false);
  const bool renamed =
      std::any_of(step.begin(), step.end(), [](const ChangedFile& file) { return !file.renamedFrom.empty(); });
  // refreshRows() finds rows by path, and a file that got its former name back has no row under
  // it: only a new listing shows it.
  if (renamed) RefreshActionExecute();
  showSelection();
}

// Reads the given files again into their rows. A path that has no row, or whose file can't be
// examined, is passed over.
void TMainForm::refreshRows(const std::vector<std::string>& paths) {
  std::map<std::string, int> rowOfPath;
  for (int row = 0; row < filesModel->rowCount(); ++row)
    rowOfPath.emplace(inFolder(scanFolder_, filesModel->row(row).fileName), row);
  // The rows keep their places until all are done, then sort once.
  const bool sorted = filesModel->autoSort();
  // rowOfPath holds row numbers: a sort between two replacements would make them point at other
  // files.
  filesModel->setAutoSort(false);
  for (const std::string& path : paths) {
    const auto found = rowOfPath.find(path);
    struct stat info {};
    if (found == rowOfPath.end() || ::stat(path.c_str(), &info) != 0) continue;
    if (std::optional<FileRow> fresh = listFile(filesModel->row(found->second).fileName, info.st_mtime))
      filesModel->replaceCells(found->second, std::move(*fresh));
  }
  filesModel->setAutoSort(sorted);
}
