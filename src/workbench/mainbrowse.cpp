// Browsing a library from the main window: the sub-folders option, the filter box, the scan's
// progress and summary, the optional columns and what is dropped on the window.

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "platform/messagebox_qt.h"
#include "workbench/filelist.h"
#include "workbench/folderscan.h"
#include "workbench/listcolumns.h"
#include "workbench/listfilter.h"
#include "workbench/mainwindow.h"
#include "workbench/settings.h"
#include "workbench/settingsform.h"

namespace {

// Ten updates a second while a scan runs.
constexpr int scanProgressMs = 100;

// The local paths among the dropped items, as their bytes.
std::vector<std::string> droppedPaths(const QMimeData* dropped) {
  // An empty result covers missing data, data without URLs and URLs that are all remote; both drag
  // handlers take it as nothing to open.
  std::vector<std::string> paths;
  if (dropped == nullptr || !dropped->hasUrls()) return paths;
  for (const QUrl& url : dropped->urls())
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return paths;
}

}  // namespace

// Has to run before connectBrowsing(), which uses these controls, and before createControls() puts
// FilterEdit into the panel's layout; until then the box has no parent.
void TMainForm::createBrowseControls() {
  SubfoldersAction = new QAction("Include sub-folders", this);
  SubfoldersAction->setIconText("Sub-folders");
  SubfoldersAction->setToolTip("Include sub-folders");
  SubfoldersAction->setCheckable(true);
  // No handler is connected yet, so taking over the setting starts no refresh.
  SubfoldersAction->setChecked(AppConfig.includeSubfolders);
  if (QFile::exists(":/icons/subfolders.svg")) SubfoldersAction->setIcon(QIcon(":/icons/subfolders.svg"));

  BrowseBar = addToolBar("Browse");
  BrowseBar->setObjectName("BrowseBar");
  BrowseBar->setMovable(false);
  BrowseBar->setFloatable(false);
  BrowseBar->setIconSize(QSize(22, 22));
  BrowseBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  BrowseBar->setContextMenuPolicy(Qt::PreventContextMenu);
  BrowseBar->addAction(SubfoldersAction);
  BrowseBar->widgetForAction(SubfoldersAction)->setMinimumSize(55, 42);

  FilterEdit = new QLineEdit;
  FilterEdit->setPlaceholderText("Filter by file name, title, artist or album (Ctrl+F)");
  FilterEdit->setClearButtonEnabled(true);
  FilterAction = new QAction("Filter", this);
  FilterAction->setShortcut(QKeySequence::Find);
  FilterAction->setShortcutContext(Qt::WindowShortcut);
  // The action is in no menu or tool bar, and a shortcut works only for an action that belongs to
  // a widget: the window holds it.
  addAction(FilterAction);

  scanProgress_ = new QTimer(this);
  scanProgress_->setInterval(scanProgressMs);
}

// Needs the settings form, the list and its model to exist already.
void TMainForm::connectBrowsing() {
  connect(SubfoldersAction, &QAction::toggled, this, [this](bool on) {
    AppConfig.includeSubfolders = on;
    // The action and the settings box follow each other without a loop: setChecked() on the box
    // emits toggled but not clicked, and clicked is what the box is connected by.
    settingsForm->SubfoldersBox->setChecked(on);
    // Before the window has been shown only the setting changes; there is no listing to repeat.
    if (shown_) runGuarded([this] { RefreshActionExecute(); });
  });
  connect(settingsForm->SubfoldersBox, &QCheckBox::clicked, SubfoldersAction, &QAction::setChecked);
  connect(FilterAction, &QAction::triggered, FilterEdit, [this] {
    FilterEdit->setFocus(Qt::ShortcutFocusReason);
    FilterEdit->selectAll();
  });
  // Connected ahead of the handler below, as Qt calls the slots of a signal in the order of their
  // connection. The other way round the summary would count the rows of the previous filter text.
  connectFilterBox(FilterEdit, files, filesModel);
  // After the filter box's own handler has filtered the rows; a scan shows its progress instead.
  connect(FilterEdit, &QLineEdit::textChanged, this, [this] {
    if (!scanProgress_->isActive()) StatusBar1[0]->setText(scanSummary());
  });
  connect(scanProgress_, &QTimer::timeout, this, &TMainForm::showScanProgress);
  addColumnMenu(files);
  applyColumnSettings(files, AppConfig);
  setAcceptDrops(true);
}

// The first call starts the timer, whose timeouts then call this again until it is stopped.
// Starting an active timer would restart its interval, hence the check.
void TMainForm::showScanProgress() {
  StatusBar1[0]->setText("Scanning... " + QString::number(filesModel->totalRows()) + " files");
  if (!scanProgress_->isActive()) scanProgress_->start();
}

// With 12 of 340 files passing the filter the text is "12 of 340 shown", without a filter "Total
// files found: 340". Two unreadable folders add " (2 folders could not be read)".
QString TMainForm::scanSummary() const {
  QString summary = filesModel->filtered()
                        ? QString::number(filesModel->rowCount()) + " of " + QString::number(filesModel->totalRows()) + " shown"
                        : "Total files found: " + QString::number(filesModel->totalRows());
  // Before the first scan there is no thread to ask, which counts as nothing skipped.
  const std::size_t skipped = scanThread_ ? scanThread_->UnreadableFolders : 0;
  if (skipped == 1) summary += " (1 folder could not be read)";
  if (skipped > 1) summary += " (" + QString::number(skipped) + " folders could not be read)";
  return summary;
}

void TMainForm::relistSelectedRow() {
  if (selectedRow() >= 0) refreshRows({selectedfile()});
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Without this acceptance Qt delivers no drop, so the pointer already shows that the items can't
  // be opened here.
  if (!droppedPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

// The list shows one folder at a time: the first item's, with the dropped files of it selected.
void TMainForm::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = droppedPaths(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // The paths are captured by reference, so the call has to be finished when runGuarded() returns.
  runGuarded([this, &paths] { openPaths(paths); });
}
