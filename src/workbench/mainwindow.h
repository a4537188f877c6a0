// The main window: folder tree, file list, the " Tag Info " page, menus, tool bar and status bar, and
// the commands behind them. Formats are reached only through the dispatch table.
#pragma once

#include <QMainWindow>
#include <QLocale>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "formats/common/audiotag.h"
#include "core/batchedit.h"
#include "core/dispatch.h"
#include "workbench/filelist.h"

class ConvertDialog;
class CoverPanel;
enum class ConversionKind;
class CThread;
struct ScannedFile;
class ExtendedPage;
class FolderTree;
class PanelEdits;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class Taboutform;
class TmGetNewVer;
class TsettingsForm;

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  // FormCreate: loads the settings, creates the format objects, the controls and the settings dialog.
  explicit TMainForm(QWidget* parent = nullptr);
  // FormDestroy: stops the scan and saves the settings.
  ~TMainForm() override;

  // Empty when no row or no folder is selected; otherwise the folder's path and the row's file name.
  std::string selectedfile() const;
  int selectedRow() const;
  // The paths of every selected row, in the list's order (mainbatch.cpp).
  std::vector<std::string> selectedfiles() const;

  void RefreshActionExecute();
  // The program's argument (openpath.cpp): a folder is opened, a file opens its folder with its row
  // selected once the scan has listed it. Before the window is shown, it is the folder shown first.
  void openPath(const std::string& path);
  // The folder tree's event: the user selected a folder.
  void ShellTreeView1FolderSelected();
  // The file's path is from the scanned folder; the scan thread read its entry.
  void addfile(const ScannedFile& file);
  void onterminate();
  void filesColumnClick(int column);

  void ShowTag();
  // The panel of several selected files: the fields they share, the others open (mainbatch.cpp).
  void ShowTags();
  void filesChange();
  void filesClick();
  void filesDblClick();
  void ClearAll();
  // The "Clear" button's handler.
  void Button5Click();
  void SaveTagActionExecute();
  void RemoveTagActionExecute();
  void CopyTagActionExecute();
  void PasteTagActionExecute();
  // Restores the fields of the files the last save, paste or removal changed (mainbatch.cpp).
  void UndoSaveActionExecute();
  // The Convert menu (mainconvert.cpp): opens the conversion's dialog over the selected files; its OK
  // runs the conversion as one batch that "Undo Save" takes back whole.
  void convertActionExecute(ConversionKind kind);
  // Reloads the panel from the selected file(s), edits discarded.
  void RevertActionExecute();
  void PlayActionExecute();
  void ExitActionExecute();
  void OptionsActionExecute();
  // Help and Tools menus (mainlinks.cpp).
  void HelpActionExecute();
  void websiteActionExecute();
  void UpdateActionExecute();
  void AboutActionExecute();
  // One of the six launch commands, by its row of the "&Tools" menu.
  void launchActionExecute(std::size_t row);

  void enablecontrols(bool enabled);
  void validatecontrols();
  void filltags(const audiotag& tag);
  void savetags(audiotag& tag) const;

  // Actions of the menus, the tool bar, the page's buttons and the list's pop-up menu.
  QAction* RefreshAction;
  QAction* OptionsAction;
  QAction* ExitAction;
  QAction* PlayAction;
  QAction* SaveTagAction;
  QAction* RemoveTagAction;
  QAction* CopyTagAction;
  QAction* PasteTagAction;
  QAction* UndoSaveAction;
  QAction* RevertAction;
  QAction* HelpAction;
  QAction* websiteAction;
  QAction* UpdateAction;
  QAction* AboutAction;
  // The sibling programs in the order of the "&Tools" menu: audio recorder, audio converter, pitch
  // and tempo changer, MIDI converter, audio CD burner, waveform editor.
  std::array<QAction*, 6> LaunchActions;
  // Tags to file names, file names to tags, numbering, case, replace.
  std::array<QAction*, 5> ConvertActions;

  QMenu* FileMenu;
  QMenu* ActionMenu;
  QMenu* ConvertMenu;
  QMenu* ToolsMenu;
  QMenu* HelpMenu;
  QToolBar* ToolBar1;
  QMenu* PopupActionBar1;  // the list's pop-up menu

  FolderTree* ShellTreeView1;  // the folder tree
  QSplitter* Splitter1;        // between the tree and Panel1
  QWidget* Panel1;             // holds the file list and the tag page
  QTableView* files;
  FileListModel* filesModel;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;  // the page " Tag Info "
  ExtendedPage* TabSheet2;  // the page "Extended"
  QLineEdit* TitleEdit;
  QLineEdit* ArtistEdit;
  QLineEdit* AlbumEdit;
  QLineEdit* TrackEdit;
  QLineEdit* YearEdit;
  QLineEdit* GenreEdit;
  QLineEdit* CommentEdit;
  QLineEdit* CopyrightEdit;
  // The picture area beside the boxes (coverpanel.h).
  CoverPanel* coverPanel;
  // The page's buttons: Save Tag, Remove Tag, Copy Tag, Paste Tag, Clear.
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* RevertButton;
  // Which boxes hold unsaved edits.
  PanelEdits* panelEdits;
  // The status bar's two panels: the scan count and one left empty.
  std::array<QLabel*, 2> StatusBar1;

  // Browsing a library (mainbrowse.cpp): the sub-folders toggle on a tool bar of its own, the filter
  // box above the list and its shortcut.
  QAction* SubfoldersAction;
  QAction* FilterAction;
  QToolBar* BrowseBar;
  QLineEdit* FilterEdit;

  TsettingsForm* settingsForm;
  TmGetNewVer* updateChecker;
  // Created by the program entry right after the window; shown by "About".
  Taboutform* aboutform = nullptr;

  int SortColumn = 0;
  bool SortDown = true;

signals:
  // onterminate has run: the scan ended, was stopped or failed.
  void scanFinished();

protected:
  void showEvent(QShowEvent* event) override;
  // A dropped folder or file is opened as the program's argument would be.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Unsaved edits are settled first; a cancelled question keeps the window open.
  void closeEvent(QCloseEvent* event) override;

private:
  // Control, action and menu building (mainlayout.cpp).
  void createControls();
  void createActions();
  void createMenus();
  void createToolBar();
  QWidget* createTagPage();
  void createStatusBar();
  void connectHandlers();
  void createUpdateChecker();
  // mainconvert.cpp
  void createConvertMenu();
  void carryOut(const ConvertDialog& dialog);
  // mainbrowse.cpp
  void createBrowseControls();
  void connectBrowsing();
  void showScanProgress();
  QString scanSummary() const;
  // The row of a listed file; none when no row takes it or its type is not listed.
  std::optional<FileRow> listFile(const std::string& fileName, std::time_t modified);
  // The row of a file from its entry as read; none when no row took the file.
  std::optional<FileRow> rowOf(const std::string& fileName, std::time_t modified, const RowResult& listed,
                               const ListEntry& entry);
  // Lists the selected row's file again, after a save changed it.
  void relistSelectedRow();

  void FormShow();
  void stopScan();
  std::array<QLineEdit*, 8> tagEdits() const;

  // Several-file editing (mainbatch.cpp).
  // Asks what becomes of unsaved edits before they would be lost; false when the user cancels.
  bool settleEdits();
  void showSelection();
  // Selects again the rows the panel shows, without asking.
  void restoreShownSelection();
  // The save of one file with the whole panel.
  void saveFile(const std::string& path);
  void saveFiles(const std::vector<std::string>& paths);
  // Runs a batch with its progress dialog; the files it changed get their rows refreshed and, unless
  // it is an undo, become the next undo step. Failures are shown in one box.
  BatchReport runFileBatch(const QString& caption, const std::vector<std::string>& paths, const BatchStep& step,
                           bool undoable = true);
  void rememberUndo(std::vector<ChangedFile> changed);
  // Undo Save is there for the saves of this run, else for the selected files' saves the history keeps.
  std::vector<std::string> selectedFilesWithKeptSaves() const;
  void enableUndo();
  // The title, artist, play time and date cells of the rows of these files, read again.
  void refreshRows(const std::vector<std::string>& paths);
  void showSelectedCount();

  TagDispatch dispatch_;
  // The scan thread reads with rows of its own.
  TagDispatch scanDispatch_;
  // The folder the rows come from: the tree's last selected folder that exists, at first the
  // process's working folder.
  std::string scanFolder_;
  std::unique_ptr<CThread> scanThread_;
  QTimer* scanProgress_ = nullptr;
  QStringList RowTexts;
  audiotag CopiedTag;
  ShortDates dateTexts_;
  bool shown_ = false;
  // The files the panel shows; unsaved edits belong to them.
  std::vector<std::string> shownPaths_;
  std::vector<std::vector<ChangedFile>> undoSteps_;
  bool restoringSelection_ = false;
};
