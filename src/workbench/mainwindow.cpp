/*
 * Loads the settings, lists a folder's audio files and shows, saves, removes and pastes their
 * tags. A refresh settles unsaved edits, stops the running scan, empties list and panel, and
 * starts a new CThread; its files become rows through addfile, and onterminate closes the scan. A
 * changed selection passes through filesChange into the panel, and a save goes from the boxes
 * through saveFile to the file, whose tag and row are then read again. shownPaths_ ties the
 * panel's edits to their files, while scanFolder_ is the folder the rows were read from.
 */
#include "workbench/mainwindow.h"

#include <unistd.h>

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/errors.h"
#include "platform/failurereason.h"
#include "platform/files.h"
#include "platform/messagebox_qt.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "workbench/coverpanel.h"
#include "workbench/extendedpage.h"
#include "workbench/filelist.h"
#include "workbench/foldermodel.h"
#include "workbench/folderscan.h"
#include "workbench/foldertree.h"
#include "workbench/listcolumns.h"
#include "core/audiocheck.h"
#include "core/savehistory.h"
#include "core/listing.h"
#include "workbench/paneledits.h"
#include "workbench/settings.h"
#include "workbench/settingsform.h"

namespace {

constexpr int EditMaxLength = 250;

// Every edit box takes EditMaxLength characters; a longer text from a file is shown whole, so that
// saving never cuts what the file holds.
void showText(QLineEdit* edit, const QString& text) {
  // The limit is set before the text because setText cuts to the limit in force: a text of 300
  // characters raises it to 300, and a later short one brings it back to 250.
  edit->setMaxLength(std::max<int>(EditMaxLength, static_cast<int>(text.size())));
  edit->setText(text);
}

// Shows what a row operation has to say; an error it raised ends the command in the window's error box.
void showRowMessages(const RowResult& result) {
  for (std::size_t i = 0; i < result.messages.size(); ++i) {
    // Only the last message can be the raised error: with three messages, two boxes are shown and
    // the third is thrown. Callers must finish what may not be lost before calling this.
    if (result.raised && i + 1 == result.messages.size()) throw VelmoraError(result.messages[i]);
    showMessage(MessageKind::Error, result.messages[i]);
  }
}

// Empty when the working folder is gone.
std::string workingFolder() {
  // With an error code the call returns an empty path where it would otherwise throw out of the
  // constructor's initializer list.
  std::error_code error;
  return std::filesystem::current_path(error).native();
}

// The root folder keeps its single slash: "/" and "a.mp3" give "/a.mp3", "/music" and "a.mp3" give
// "/music/a.mp3".
std::string inFolder(std::string folder, const std::string& name) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + name;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent), scanFolder_(workingFolder()), dateTexts_(QLocale::system()) {
  AppConfig = config{};
  LoadConfig(AppConfig);
  setAudioCheck(AppConfig.verifyAudio);
  // Megabytes to bytes, widened first: 2048 << 20 is 2147483648, one more than a 32-bit int holds.
  setHistoryLimits({std::int64_t{AppConfig.historyMegabytes} << 20, AppConfig.historyDays});
  // The controls come before connectHandlers and ClearAll, which both use their pointers.
  createControls();
  connectHandlers();
  ClearAll();
  SortColumn = 0;
  SortDown = true;
  validatecontrols();
  settingsForm = new TsettingsForm(AppConfig, this);
  createUpdateChecker();
  connectBrowsing();
}

TMainForm::~TMainForm() {
  // The scan's reader uses this window's scanDispatch_, so the thread must have ended before the
  // members go.
  stopScan();
  rememberColumns(files, AppConfig);
  AppConfig.sortColumn = SortColumn;
  AppConfig.sortDown = SortDown;
  SaveConfig(AppConfig);
}

void TMainForm::connectHandlers() {
  const auto on = [this](QAction* action, void (TMainForm::*handler)()) {
    // Each handler runs inside runGuarded, since an exception must not travel through Qt's event
    // loop.
    connect(action, &QAction::triggered, this, [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
  };
  on(RefreshAction, &TMainForm::RefreshActionExecute);
  on(OptionsAction, &TMainForm::OptionsActionExecute);
  on(ExitAction, &TMainForm::ExitActionExecute);
  on(PlayAction, &TMainForm::PlayActionExecute);
  on(SaveTagAction, &TMainForm::SaveTagActionExecute);
  on(RemoveTagAction, &TMainForm::RemoveTagActionExecute);
  on(CopyTagAction, &TMainForm::CopyTagActionExecute);
  on(PasteTagAction, &TMainForm::PasteTagActionExecute);
  on(UndoSaveAction, &TMainForm::UndoSaveActionExecute);
  on(RevertAction, &TMainForm::RevertActionExecute);
  // Triggering the action sends the request down the same guarded path as the menu command, and
  // only while a row is selected.
  connect(panelEdits, &PanelEdits::saveRequested, this, [this] {
    if (SaveTagAction->isEnabled()) SaveTagAction->trigger();
  });
  on(HelpAction, &TMainForm::HelpActionExecute);
  on(websiteAction, &TMainForm::websiteActionExecute);
  on(UpdateAction, &TMainForm::UpdateActionExecute);
  on(AboutAction, &TMainForm::AboutActionExecute);
  for (std::size_t row = 0; row < LaunchActions.size(); ++row)
    connect(LaunchActions[row], &QAction::triggered, this,
            [this, row] { runGuarded([this, row] { launchActionExecute(row); }); });

  connect(Button5, &QPushButton::clicked, this, [this] { runGuarded([this] { Button5Click(); }); });
  connect(ShellTreeView1, &FolderTree::folderSelected, this,
          [this] { runGuarded([this] { ShellTreeView1FolderSelected(); }); });
  // This is the selection model the view has now; giving the view another model later would
  // replace it and leave this connection behind.
  connect(files->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { runGuarded([this] { filesChange(); }); });
  connect(files, &QAbstractItemView::clicked, this, [this] { runGuarded([this] { filesClick(); }); });
  connect(files, &QAbstractItemView::doubleClicked, this, [this] { runGuarded([this] { filesDblClick(); }); });
  connect(files->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { runGuarded([this, column] { filesColumnClick(column); }); });
  connect(files, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupActionBar1->popup(files->viewport()->mapToGlobal(at)); });
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends a show event each time the window is shown again. The flag is set before FormShow, so
  // an event arriving while FormShow runs does not start it twice.
  if (shown_) return;
  shown_ = true;
  runGuarded([this] { FormShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  bool settled = true;
  runGuarded([&] { settled = settleEdits(); });
  if (settled)
    QMainWindow::closeEvent(event);
  else
    event->ignore();
}

void TMainForm::FormShow() {
  // Without a remembered folder the tree shows the working folder, which is the one listed, so that
  // the commands act on the files the list shows.
  if (!isFolder(AppConfig.archive) || !ShellTreeView1->selectFolder(AppConfig.archive))
    ShellTreeView1->selectFolder(scanFolder_);
  RefreshActionExecute();
  // The remembered sort: the click turns the direction once more.
  SortColumn = AppConfig.sortColumn >= 0 && AppConfig.sortColumn < ListColumnCount ? AppConfig.sortColumn : 0;
  // filesColumnClick flips the direction when its column is already SortColumn: a stored true
  // becomes false here and true again after the click.
  SortDown = !AppConfig.sortDown;
  filesColumnClick(SortColumn);
  validatecontrols();
}

void TMainForm::stopScan() {
  if (!scanThread_) return;
  // The thread is waited for before it is destroyed, since destroying a running QThread ends the
  // program.
  scanThread_->stopAndWait();
  scanThread_.reset();
}

void TMainForm::RefreshActionExecute() {
  // A cancelled question leaves list, panel and running scan as they were. The scan is stopped
  // before the model is emptied, or it could go on adding the old folder's rows.
  if (!settleEdits()) return;
  stopScan();
  filesModel->clear();
  // A reset model drops its selection without a word: what showed the selection goes with it.
  shownPaths_.clear();
  ClearAll();
  coverPanel->clear();
  TabSheet2->showFile({});
  StatusBar1[0]->clear();
  showSelectedCount();
  validatecontrols();
  enableUndo();
  // The scan reads the folder by its path; the process's working folder is left as it is.
  if (const std::string folder = ShellTreeView1->selectedPath(); isFolder(folder)) {
    // On a folder, X_OK is the right to reach the files inside; without it names might be listed
    // but no file could be opened.
    if (::access(folder.c_str(), X_OK) != 0)
      throw VelmoraError("Cannot open the folder " + folder + ": " + std::strerror(errno));
    // When the tree has no existing folder selected, scanFolder_ keeps its value and the former
    // folder is listed again.
    scanFolder_ = folder;
  }
  // Sorting stays off while rows arrive; onterminate turns it back on.
  filesModel->setAutoSort(false);
  // The types listed are those of the scan's start.
  const auto read = [this, folder = scanFolder_, settings = AppConfig](ScannedFile& file) {
    // Runs on the scan thread, hence scanDispatch_ instead of dispatch_, and copies of the folder
    // and the settings, which the window may change meanwhile.
    file.listed = takeListEntry(scanDispatch_, settings, inFolder(folder, file.relativePath), file.entry);
  };
  scanThread_ = std::make_unique<CThread>(
      this, scanFolder_, read, [this](const ScannedFile& file) { addfile(file); }, AppConfig.includeSubfolders);
  // Connected before the start, so that even a scan of an empty folder reaches onterminate.
  connect(scanThread_.get(), &QThread::finished, this, &TMainForm::onterminate);
  scanThread_->start();
  if (AppConfig.includeSubfolders) showScanProgress();
}

void TMainForm::ShellTreeView1FolderSelected() {
  if (!settleEdits()) {
    // The user kept the edits, so the tree goes back to the folder whose rows are still listed.
    ShellTreeView1->selectFolder(scanFolder_);
    return;
  }
  RefreshActionExecute();
  validatecontrols();
  // Set last: a folder the refresh refuses with an error is not remembered for the next start.
  AppConfig.archive = ShellTreeView1->selectedPath();
}

void TMainForm::addfile(const ScannedFile& file) {
  if (std::optional<FileRow> row = rowOf(file.relativePath, file.modified, file.listed, file.entry))
    filesModel->append(std::move(*row));
}

// Reads a single file on the window's thread with the current settings, then builds its row as the
// scan does.
std::optional<FileRow> TMainForm::listFile(const std::string& fileName, std::time_t modified) {
  ListEntry entry;
  const RowResult listed = takeListEntry(dispatch_, AppConfig, inFolder(scanFolder_, fileName), entry);
  return rowOf(fileName, modified, listed, entry);
}

// Turns a read entry into a row. A file of no listed format is dropped silently; a raised error
// leaves through showRowMessages, so that file gets no row either.
std::optional<FileRow> TMainForm::rowOf(const std::string& fileName, std::time_t modified, const RowResult& listed,
                                        const ListEntry& entry) {
  RowTexts.clear();
  if (listed.status == RowResult::Status::notThisFormat) return std::nullopt;
  showRowMessages(listed);
  const std::int64_t seconds = roundedSeconds(entry.duration);
  RowTexts << QString::fromStdString(entry.title) << QString::fromStdString(entry.artist)
           << QString::fromStdString(durationText(seconds)) << dateTexts_(modified);
  FileRow row;
  row.name = QFile::decodeName(fileName.c_str());
  row.title = RowTexts[0];
  row.artist = RowTexts[1];
  row.duration = RowTexts[2];
  row.date = RowTexts[3];
  row.seconds = seconds;
  row.modified = sortTime(modified);
  // The undecoded bytes are kept beside the displayed name, because paths are built from them and
  // a decoded name might not lead back to the file.
  row.fileName = fileName;
  row.album = QString::fromStdString(entry.album);
  row.track = QString::fromStdString(entry.track);
  row.year = QString::fromStdString(entry.year);
  row.genre = QString::fromStdString(entry.genre);
  return row;
}

void TMainForm::onterminate() {
  scanProgress_->stop();
  // Pending rows go in before sorting resumes, and the signal comes last, because openPaths looks
  // for its rows when it arrives.
  filesModel->showPendingRows();
  StatusBar1[0]->setText(scanSummary());
  filesModel->setAutoSort(true);
  emit scanFinished();
}

void TMainForm::filesColumnClick(int column) {
  // A click on the sorted column flips the direction, one on another column keeps it: from column
  // 0 down, clicking 0 gives 0 up, then clicking 2 gives 2 up.
  if (column == SortColumn) SortDown = !SortDown;
  for (int each = 0; each < ListColumnCount; ++each) SetColumnImage(files, each, !SortDown, each == column);
  SortColumn = column;
  filesModel->setSortOrder(SortColumn, SortDown);
  validatecontrols();
}

int TMainForm::selectedRow() const {
  const QModelIndexList rows = files->selectionModel()->selectedRows();
  // With several rows selected this is the first one the selection model reports, not necessarily
  // the topmost.
  return rows.isEmpty() ? -1 : rows.first().row();
}

std::string TMainForm::selectedfile() const {
  const int row = selectedRow();
  const std::string folder = ShellTreeView1->selectedPath();
  if (row < 0 || folder.empty()) return {};
  // The row's name is relative to the scanned folder: "b/c.mp3" under "/a" gives "/a/b/c.mp3".
  return inFolder(folder, filesModel->row(row).fileName);
}

// The order must match the field numbers of audiotagField, since filltags and savetags pair box
// and field by index alone.
std::array<QLineEdit*, 8> TMainForm::tagEdits() const {
  return {TitleEdit, ArtistEdit, AlbumEdit, TrackEdit, YearEdit, GenreEdit, CommentEdit, CopyrightEdit};
}

void TMainForm::filltags(const audiotag& tag) {
  const auto edits = tagEdits();
  for (std::size_t field = 0; field < edits.size(); ++field)
    showText(edits[field], QString::fromStdString(audiotagField(tag, field)));
}

void TMainForm::savetags(audiotag& tag) const {
  const auto edits = tagEdits();
  for (std::size_t field = 0; field < edits.size(); ++field)
    audiotagField(tag, field) = edits[field]->text().toStdString();
}

void TMainForm::ClearAll() {
  for (QLineEdit* edit : tagEdits()) showText(edit, {});
  panelEdits->loaded();
}

void TMainForm::ShowTag() {
  ClearAll();
  // The last row's cover goes first, with its unsaved edit, whatever the reading below ends in.
  coverPanel->clear();
  const std::string path = selectedfile();
  shownPaths_.clear();
  TabSheet2->showFile(path);
  if (path.empty()) return;
  // Noted before the read, so the panel belongs to this file even when reading it fails.
  shownPaths_ = {path};
  audiotag tag;
  const RowResult read = dispatch_.readTag(path, tag);
  if (read.status == RowResult::Status::notThisFormat) return;
  showRowMessages(read);
  filltags(tag);
  panelEdits->loaded();
  coverPanel->showFile(path);
}

void TMainForm::filesChange() {
  // Restoring the selection raises this event again; the flag keeps that from asking the user a
  // second time.
  if (restoringSelection_) return;
  if (selectedfiles() != shownPaths_ && !settleEdits()) {
    restoreShownSelection();
    return;
  }
  showSelection();
  showSelectedCount();
  validatecontrols();
  enableUndo();
}

void TMainForm::filesClick() { validatecontrols(); }

void TMainForm::filesDblClick() { PlayActionExecute(); }

void TMainForm::Button5Click() {
  ClearAll();
  // Must follow ClearAll, which leaves the boxes counted as loaded; marked as edited, the emptied
  // fields are written by the next save.
  panelEdits->markAll();
}

void TMainForm::SaveTagActionExecute() {
  if (const std::vector<std::string> paths = selectedfiles(); paths.size() > 1) {
    if (saveFiles(paths)) ShowTags();
    return;
  }
  saveFile(selectedfile());
  ShowTag();
  if (const int row = selectedRow(); row >= 0) {
    relistSelectedRow();
    // The row is asked for again because relisting may have moved it in the sorted list.
    filesModel->setTitleArtist(selectedRow(), TitleEdit->text(), ArtistEdit->text());
  }
}

// Gathers the edited boxes, the pending cover edit and the Extended page's keys into one
// TagChanges, so that they reach the file in a single save.
void TMainForm::saveFile(const std::string& path) {
  audiotag texts;
  savetags(texts);
  TagChanges changes{panelChanges(path, texts, panelEdits->edited()), coverPanel->pendingCoverEdit(), std::nullopt};
  for (KeyChange& change : TabSheet2->changes(path)) changes.keys.push_back(std::move(change));
  // Clears any earlier failure, so that the reason in the warning below belongs to this save.
  clearFailure();
  SavedTag saved;
  const RowResult result = saveTagChanges(path, changes, &saved);
  if (result.status == RowResult::Status::notThisFormat) return;
  // Remembered before the messages are shown, since showRowMessages may throw and the undo step
  // would be lost.
  if (result && fileExists(path)) rememberUndo({{path, std::move(saved), {}, {}}});
  showRowMessages(result);
  // A failure the row said nothing about, or a file gone after the save, gets the command's own message.
  if ((!result && result.messages.empty()) || !fileExists(path))
    showMessage(MessageKind::Warning, withFailureReason("Can not save tag to the file: " + path));
}

void TMainForm::RemoveTagActionExecute() {
  if (const std::vector<std::string> paths = selectedfiles(); paths.size() > 1) {
    if (!showMessage(MessageKind::Question, "Remove the tag from " + std::to_string(paths.size()) + " files?")) return;
    runFileBatch("Remove Tag", paths, removeTagStep());
    ShowTags();
    return;
  }
  const std::string path = selectedfile();
  if (!fileExists(path)) {
    showMessage(MessageKind::Warning, "Can not remove tag from the file: " + path);
    return;
  }
  SavedTag saved;
  const RowResult removed = removeWholeTag(dispatch_, path, &saved);
  if (removed) rememberUndo({{path, std::move(saved), {}, {}}});
  // A failed removal shows only what the row itself has to say.
  showRowMessages(removed);
  ClearAll();
  coverPanel->showFile(path);
  TabSheet2->showFile(path);
}

void TMainForm::CopyTagActionExecute() {
  audiotag copied;
  // Takes the boxes as they stand, unsaved edits included, not what the file holds.
  savetags(copied);
  CopiedTag = copied;
}

void TMainForm::PasteTagActionExecute() {
  if (const std::vector<std::string> paths = selectedfiles(); paths.size() > 1) {
    runFileBatch("Paste Tag", paths, saveWholeStep(CopiedTag));
    ShowTags();
    return;
  }
  // For one file the paste only fills the boxes as edits and waits for Save Tag; for several files
  // the batch above writes at once.
  filltags(CopiedTag);
  panelEdits->markAll();
}

void TMainForm::PlayActionExecute() {
  // A double click comes here without passing PlayAction, so the check cannot be left to the
  // disabled action.
  if (selectedRow() < 0) return;
  if (const std::string path = selectedfile(); !path.empty()) shellOpenFile(path);
}

// Closing runs closeEvent, which settles unsaved edits first.
void TMainForm::ExitActionExecute() { close(); }

void TMainForm::OptionsActionExecute() {
  settingsForm->show();
  settingsForm->raise();
  settingsForm->activateWindow();
}

// Undo Save is left out, since it does not hang on a selected row alone; enableUndo governs it.
void TMainForm::enablecontrols(bool enabled) {
  for (QAction* action : {PlayAction, SaveTagAction, RemoveTagAction, CopyTagAction, PasteTagAction, RevertAction})
    action->setEnabled(enabled);
}

void TMainForm::validatecontrols() { enablecontrols(selectedRow() >= 0); }
