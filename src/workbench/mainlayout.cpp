// The main window's controls, actions, menus and tool bar, arranged with layouts.
#include <QAction>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "links/launchers.h"
#include "platform/font_qt.h"
#include "workbench/coverpanel.h"
#include "workbench/extendedpage.h"
#include "workbench/filelist.h"
#include "workbench/foldertree.h"
#include "workbench/listcolumns.h"
#include "workbench/mainwindow.h"
#include "workbench/paneledits.h"
#include "workbench/settings.h"

namespace {

// The default widths in the order of the list's columns. A new column needs its entry here: the
// array would fill a missing one with 0 without any error.
constexpr std::array<int, ListColumnCount> ColumnWidths = {170, 125, 125, 60, 70, 125, 45, 45, 80};
// Used for the gap beside the cover and again for the window's width in createControls(), so that
// the two stay equal.
constexpr int CoverPanelSpacing = 12;

// Menus show menuText with its mnemonic; tool bar items and the buttons of bindButton() show the
// caption. The owner deletes the action.
QAction* makeAction(QObject* owner, const char* menuText, const char* caption, const char* hint = nullptr,
                    const char* image = nullptr) {
  auto* action = new QAction(menuText, owner);
  action->setIconText(caption);
  // The hint is a tool tip only: a status tip would push the scan count off the status bar.
  if (hint != nullptr) action->setToolTip(hint);
  // The images are resources of the program; a library user without them gets plain actions.
  if (image != nullptr) {
    // An image named "refresh" is looked up as ":/icons/refresh.svg".
    const QString path = QString(":/icons/") + image + ".svg";
    if (QFile::exists(path)) action->setIcon(QIcon(path));
  }
  return action;
}

QLineEdit* makeEdit(QWidget* page) {
  auto* edit = new QLineEdit(page);
  edit->setMinimumHeight(21);
  return edit;
}

// A push button that shows its action's caption, runs it and follows its enabled state.
QPushButton* bindButton(QAction* action, int width, QWidget* page) {
  auto* button = new QPushButton(action->iconText(), page);
  button->setMinimumSize(width, 25);
  // changed reports later changes only, so the present state has to be copied once.
  button->setEnabled(action->isEnabled());
  // A disabled action ignores trigger(), so the button can't run a command that its action
  // forbids.
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
  return button;
}

}  // namespace

// Must run before the menus, the tool bar and the tag page are built, since they all take these
// pointers.
void TMainForm::createActions() {
  RefreshAction = makeAction(this, "&Refresh", "Refresh", "Refresh Folder", "refresh");
  OptionsAction = makeAction(this, "&Options", "Options", nullptr, "options");
  ExitAction = makeAction(this, "&Exit", "Exit", "Exit");
  PlayAction = makeAction(this, "Play", "Play", "Play", "play");
  SaveTagAction = makeAction(this, "&Save Tag", "Save Tag");
  RemoveTagAction = makeAction(this, "&Remove Tag", "Remove Tag");
  CopyTagAction = makeAction(this, "Copy Tag", "Copy Tag", nullptr, "copy");
  PasteTagAction = makeAction(this, "Paste Tag", "Paste Tag", nullptr, "paste");
  HelpAction = makeAction(this, "&Help Content", "Help Content");
  websiteAction = makeAction(this, "&Web site...", "Web site...");
  UpdateAction = makeAction(this, "Check Updates...", "Check Updates...");
  AboutAction = makeAction(this, "&About", "About");
  UndoSaveAction = makeAction(this, "Undo Save", "Undo Save");
  // Nothing is saved yet; rememberUndo() and enableUndo() switch it on later.
  UndoSaveAction->setEnabled(false);
  RevertAction = makeAction(this, "Revert", "Revert");
  // An edit box keeps Ctrl+Z for its own text: the window's undo takes it only outside the boxes.
  UndoSaveAction->setShortcut(QKeySequence::Undo);
  SaveTagAction->setShortcut(QKeySequence("Ctrl+S"));
  RefreshAction->setShortcut(QKeySequence(Qt::Key_F5));
  // With Shift, the tag commands leave the plain Ctrl+C and Ctrl+V to the text in the edit boxes.
  CopyTagAction->setShortcut(QKeySequence("Ctrl+Shift+C"));
  PasteTagAction->setShortcut(QKeySequence("Ctrl+Shift+V"));
  // A program and its action share one index, which createToolBar() relies on when it picks
  // actions by SiblingToolBarRows. LaunchActions needs at least as many places as there are
  // programs.
  for (std::size_t row = 0; row < SiblingPrograms.size(); ++row) {
    const SiblingProgram& program = SiblingPrograms[row];
    LaunchActions[row] = makeAction(this, program.menuCaption, program.caption, nullptr, program.image);
  }
}

// The order of the calls is the order on the menu bar.
void TMainForm::createMenus() {
  QMenuBar* bar = menuBar();
  FileMenu = bar->addMenu("&File");
  FileMenu->addAction(RefreshAction);
  FileMenu->addAction(OptionsAction);
  FileMenu->addSeparator();
  FileMenu->addAction(ExitAction);
  ActionMenu = bar->addMenu("&Action");
  ActionMenu->addAction(SaveTagAction);
  ActionMenu->addAction(RemoveTagAction);
  ActionMenu->addSeparator();
  ActionMenu->addAction(CopyTagAction);
  ActionMenu->addAction(PasteTagAction);
  ActionMenu->addSeparator();
  ActionMenu->addAction(RevertAction);
  ActionMenu->addAction(UndoSaveAction);
  // Called here so that Convert stands between Action and Tools.
  createConvertMenu();
  ToolsMenu = bar->addMenu("&Tools");
  for (QAction* launch : LaunchActions) ToolsMenu->addAction(launch);
  HelpMenu = bar->addMenu("&Help");
  HelpMenu->addAction(HelpAction);
  HelpMenu->addAction(websiteAction);
  HelpMenu->addAction(UpdateAction);
  HelpMenu->addAction(AboutAction);

  // Not part of the menu bar, so it is given the window as its parent to be deleted with it.
  PopupActionBar1 = new QMenu(this);
  PopupActionBar1->addAction(PlayAction);
}

void TMainForm::createToolBar() {
  ToolBar1 = addToolBar("Tools");
  // QMainWindow tells its tool bars apart by object name when their state is saved and restored,
  // so each bar needs a name of its own.
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(22, 22));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // Keeps the window's own context menu, from which a tool bar can be hidden, from opening over
  // the bar.
  ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
  for (QAction* action : {PlayAction, RefreshAction, CopyTagAction, PasteTagAction, OptionsAction})
    ToolBar1->addAction(action);
  ToolBar1->addSeparator();
  for (const std::size_t launch : SiblingToolBarRows) ToolBar1->addAction(LaunchActions[launch]);
  // Runs after all actions are added, since an action has a button only once it is in the bar.
  // Separators have widgets too and are left out, or they would become 55 pixels wide.
  for (QAction* action : ToolBar1->actions())
    if (QWidget* button = ToolBar1->widgetForAction(action); button && !action->isSeparator())
      button->setMinimumSize(55, 42);
}

// Builds the boxes, buttons and cover area of the first tab. The page has no parent until the tab
// widget takes it.
QWidget* TMainForm::createTagPage() {
  auto* page = new QWidget;
  TitleEdit = makeEdit(page);
  ArtistEdit = makeEdit(page);
  AlbumEdit = makeEdit(page);
  TrackEdit = makeEdit(page);
  YearEdit = makeEdit(page);
  GenreEdit = makeEdit(page);
  CommentEdit = makeEdit(page);
  CopyrightEdit = makeEdit(page);
  TrackEdit->setFixedWidth(57);
  YearEdit->setFixedWidth(49);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(7);
  grid->setColumnMinimumWidth(0, 56);
  // Each caption is its box's buddy, which also lets the box show that it holds an edit.
  const auto caption = [page](const char* text, QLineEdit* edit) {
    auto* label = new QLabel(text, page);
    label->setBuddy(edit);
    return label;
  };
  const auto addLine = [&](int line, const char* text, QLineEdit* edit) {
    grid->addWidget(caption(text, edit), line, 0);
    grid->addWidget(edit, line, 1, 1, 5);
  };
  addLine(0, "Title:", TitleEdit);
  addLine(1, "Artist:", ArtistEdit);
  addLine(2, "Album:", AlbumEdit);
  grid->addWidget(caption("Track:", TrackEdit), 3, 0);
  grid->addWidget(TrackEdit, 3, 1);
  grid->addWidget(caption("Year:", YearEdit), 3, 2, Qt::AlignRight);
  grid->addWidget(YearEdit, 3, 3);
  grid->addWidget(caption("Genre:", GenreEdit), 3, 4, Qt::AlignRight);
  grid->addWidget(GenreEdit, 3, 5);
  addLine(4, "Comment:", CommentEdit);
  addLine(5, "Copyright:", CopyrightEdit);
  // Column 5 takes all spare width: the genre box and the spanning boxes grow with the window,
  // while track and year keep their fixed widths.
  grid->setColumnStretch(5, 1);
  grid->setColumnMinimumWidth(2, 48);
  grid->setColumnMinimumWidth(4, 56);

  Button3 = bindButton(CopyTagAction, 65, page);
  Button4 = bindButton(PasteTagAction, 65, page);
  // Clear has no action behind it, so it is a plain button that follows no enabled state.
  Button5 = new QPushButton("Clear", page);
  Button5->setMinimumSize(65, 25);
  Button1 = bindButton(SaveTagAction, 75, page);
  Button2 = bindButton(RemoveTagAction, 76, page);
  RevertButton = bindButton(RevertAction, 65, page);
  auto* buttons = new QHBoxLayout;
  // 64 is the caption column's minimum of 56 plus the horizontal spacing of 8, which lines the
  // buttons up with the left edge of the boxes.
  buttons->setContentsMargins(64, 0, 0, 0);
  buttons->addWidget(Button3);
  buttons->addWidget(Button4);
  buttons->addWidget(Button5);
  buttons->addWidget(RevertButton);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);

  auto* fields = new QVBoxLayout;
  fields->setContentsMargins(0, 0, 0, 0);
  fields->addLayout(grid);
  // Spare height goes between the boxes and the buttons, which stay at the bottom.
  fields->addStretch();
  fields->addLayout(buttons);
  coverPanel = new CoverPanel(page);
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(16, 14, 16, 10);
  layout->setSpacing(CoverPanelSpacing);
  layout->addLayout(fields, 1);
  layout->addWidget(coverPanel);
  return page;
}

// The panels are one permanent widget across the whole bar, so that no passing message (a status tip
// of a menu or tool item) hides the scan count.
void TMainForm::createStatusBar() {
  // One minimum width per panel, first the scan text, then the number of selected files.
  // StatusBar1 may not have more panels than this array has entries.
  const int widths[] = {200, 100};
  auto* panels = new QWidget;
  auto* layout = new QHBoxLayout(panels);
  layout->setContentsMargins(0, 0, 0, 0);
  for (std::size_t panel = 0; panel < StatusBar1.size(); ++panel) {
    StatusBar1[panel] = new QLabel(panels);
    // A longer text (the scan's count with its unreadable folders) widens its panel.
    StatusBar1[panel]->setMinimumWidth(widths[panel]);
    layout->addWidget(StatusBar1[panel]);
  }
  layout->addStretch();
  statusBar()->addPermanentWidget(panels, 1);
  statusBar()->setSizeGripEnabled(true);
}

// The order matters: actions come before whatever shows them, the browse controls before the
// layout that takes FilterEdit, and the tag page before the code that uses its boxes and the cover
// panel.
void TMainForm::createControls() {
  setWindowTitle("Quenmar Velmora");
  if (QFile::exists(":/velmora.svg")) setWindowIcon(QIcon(":/velmora.svg"));
  setFont(formFont());

  createActions();
  createMenus();
  createToolBar();
  createBrowseControls();

  ShellTreeView1 = new FolderTree;
  ShellTreeView1->setMinimumWidth(150);

  filesModel = new FileListModel(this);
  files = new QTableView;
  // The header has no columns until a model is set, so this comes before the widths are fitted.
  files->setModel(filesModel);
  files->setShowGrid(true);
  // Whole rows are selected because selectedRows(), on which the file commands are built, reports
  // only rows with every column selected.
  files->setSelectionBehavior(QAbstractItemView::SelectRows);
  files->setSelectionMode(QAbstractItemView::ExtendedSelection);
  files->setEditTriggers(QAbstractItemView::NoEditTriggers);
  files->setWordWrap(false);
  files->setContextMenuPolicy(Qt::CustomContextMenu);
  files->verticalHeader()->hide();
  files->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // One fixed height for all rows, taken from the font: a font 15 pixels high gives rows of 21.
  files->verticalHeader()->setDefaultSectionSize(files->fontMetrics().height() + 6);
  files->horizontalHeader()->setSectionsClickable(true);
  files->horizontalHeader()->setHighlightSections(false);
  files->horizontalHeader()->setStretchLastSection(true);
  // ColumnWidths goes in as the defaults and comes back unchanged where nothing is remembered.
  fitColumnWidths(files, rememberedWidths(AppConfig, ColumnWidths));

  PageControl1 = new QTabWidget;
  TabSheet1 = createTagPage();
  // Created after the tag page, when the edit boxes it is handed exist.
  panelEdits = new PanelEdits(tagEdits(), this);
  PageControl1->addTab(TabSheet1, " Tag Info ");
  TabSheet2 = new ExtendedPage;
  PageControl1->addTab(TabSheet2, "Extended");
  PageControl1->setFixedHeight(249);

  // The cover area sits beside the boxes, which keep the room they have without it.
  const int coverWidth = coverPanel->minimumSizeHint().width() + CoverPanelSpacing;
  // Both minimum and starting width grow by the cover area: if that asks for 150, coverWidth is
  // 162, the panel is at least 632 wide and the window starts at 947.
  Panel1 = new QWidget;
  Panel1->setMinimumSize(470 + coverWidth, 310);
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(4);
  panelLayout->addWidget(FilterEdit);
  panelLayout->addWidget(files, 1);
  panelLayout->addWidget(PageControl1);

  Splitter1 = new QSplitter(Qt::Horizontal);
  Splitter1->setHandleWidth(5);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(ShellTreeView1);
  Splitter1->addWidget(Panel1);
  // When the window is resized, the extra width goes to the list's side and the folder tree keeps
  // its own.
  Splitter1->setStretchFactor(1, 1);
  // 200 and 580 with the handle's 5 make up the 785 of the window's width without the cover area;
  // the splitter shares out the rest.
  Splitter1->setSizes({200, 580});
  setCentralWidget(Splitter1);
  createStatusBar();

  resize(785 + coverWidth, 525);
  // Done after resize(), as it uses the final size. On a free area of 1920 by 1080 the centre is
  // (959, 539); a window of 947 by 525 has its own at (473, 262), so it moves to (486, 277).
  // Without a screen the position is left to the system.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}
