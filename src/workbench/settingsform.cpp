/*
 * Builds the settings dialog and ties its check boxes directly to the record: a click writes its
 * flag at once, so Ok has nothing left to store and merely hides the window. showEvent() notes the
 * state of the boxes, and Cancel or Esc undoes the changes by clicking back each box that differs
 * from it. The dialog keeps a reference to the record, which must outlive it.
 */
#include "workbench/settingsform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/font_qt.h"
#include "core/audiocheck.h"
#include "core/config.h"
#include "core/dispatch.h"

namespace {

// The handler holds the record by reference and the key by copy. It hangs on clicked, which
// setChecked() does not emit, so filling the boxes writes nothing back.
QCheckBox* typeBox(const RowDeclaration& row, config& settings, QWidget* page) {
  auto* box = new QCheckBox(QString::fromStdString(row.caption), page);
  box->setMinimumSize(97, 17);
  // MP3BoxClick, WMABoxClick, OGGBoxClick, APEBoxClick: what the box shows is in force at once.
  QObject::connect(box, &QCheckBox::clicked, page,
                   [&settings, key = row.settingsKey](bool checked) { settings.fileTypes[key] = checked; });
  return box;
}

constexpr int boxColumns = 2;

}  // namespace

TsettingsForm::TsettingsForm(config& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
  setWindowTitle("Settings");
  setFont(formFont());

  PageControl1 = new QTabWidget(this);
  auto* page = new QWidget;
  auto* boxes = new QGridLayout(page);
  boxes->setContentsMargins(16, 16, 16, 16);
  boxes->setHorizontalSpacing(70);
  boxes->setVerticalSpacing(20);
  // One box per row, two to a line in the rows' order.
  int place = 0;
  for (const RowDeclaration* row : declaredRows()) {
    QCheckBox* box = typeBox(*row, settings, page);
    typeBoxes_.emplace_back(row->settingsKey, box);
    // Left to right, then down: place 3 goes to row 1, column 1.
    boxes->addWidget(box, place / boxColumns, place % boxColumns);
    ++place;
  }
  // Rounding up gives the first unused row, which takes the spare height: five boxes fill rows 0
  // to 2, and (5 + 1) / 2 = 3. Column 2 takes the spare width in the same way.
  boxes->setRowStretch((place + boxColumns - 1) / boxColumns, 1);
  boxes->setColumnStretch(boxColumns, 1);
  // These look into typeBoxes_, so they must follow the loop; without a matching row the pointer
  // is null.
  MP3Box = typeBoxOf("mp3");
  WMABox = typeBoxOf("wma");
  OGGBox = typeBoxOf("ogg");
  APEBox = typeBoxOf("ape");
  PageControl1->addTab(page, "File types");

  auto* folders = new QWidget;
  SubfoldersBox = new QCheckBox("Include sub-folders", folders);
  connect(SubfoldersBox, &QCheckBox::clicked, this, [this](bool checked) { settings_.includeSubfolders = checked; });
  auto* foldersLayout = new QVBoxLayout(folders);
  foldersLayout->setContentsMargins(16, 16, 16, 16);
  foldersLayout->addWidget(SubfoldersBox);
  foldersLayout->addStretch();
  PageControl1->addTab(folders, "Folders");
  auto* editing = new QWidget;
  AskBeforeDiscardingBox = new QCheckBox("Ask before discarding edits", editing);
  connect(AskBeforeDiscardingBox, &QCheckBox::clicked, this,
          [&settings](bool checked) { settings.askBeforeDiscardingEdits = checked; });
  VerifyAudioBox = new QCheckBox("Verify the audio after each save", editing);
  connect(VerifyAudioBox, &QCheckBox::clicked, this, [&settings](bool checked) {
    settings.verifyAudio = checked;
    setAudioCheck(checked);
  });
  auto* editingLayout = new QVBoxLayout(editing);
  editingLayout->setContentsMargins(16, 16, 16, 16);
  editingLayout->addWidget(AskBeforeDiscardingBox);
  editingLayout->addWidget(VerifyAudioBox);
  editingLayout->addStretch();
  PageControl1->addTab(editing, "Editing");

  Button1 = new QPushButton("&Ok", this);
  Button1->setMinimumSize(75, 25);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TsettingsForm::Button1Click);
  CancelButton = new QPushButton("Cancel", this);
  CancelButton->setMinimumSize(75, 25);
  connect(CancelButton, &QPushButton::clicked, this, &TsettingsForm::cancelClick);
  // Escape closes the dialog as Cancel does.
  connect(this, &QDialog::rejected, this, &TsettingsForm::revertClicks);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);
  resize(353, 194);

  // Sets all the boxes and the focus, so it has to come after the last widget is built.
  FormCreate();
}

void TsettingsForm::FormCreate() {
  for (const auto& [key, box] : typeBoxes_) box->setChecked(settings_.lists(key));
  SubfoldersBox->setChecked(settings_.includeSubfolders);
  AskBeforeDiscardingBox->setChecked(settings_.askBeforeDiscardingEdits);
  VerifyAudioBox->setChecked(settings_.verifyAudio);
  Button1->setFocus();
}

QCheckBox* TsettingsForm::typeBoxOf(const std::string& settingsKey) const {
  for (const auto& [key, box] : typeBoxes_)
    if (key == settingsKey) return box;
  return nullptr;
}

// The dialog stays in existence and keeps its boxes for the next showing.
void TsettingsForm::Button1Click() { hide(); }

// The boxes persist between showings, so the state to return to is taken anew; otherwise Cancel
// would also undo changes accepted earlier with Ok.
void TsettingsForm::showEvent(QShowEvent* event) {
  shownWith_.clear();
  for (QCheckBox* box : allBoxes()) shownWith_.push_back(box->isChecked());
  QDialog::showEvent(event);
}

// hide() does not emit rejected, so the clicks are reverted here directly.
void TsettingsForm::cancelClick() {
  revertClicks();
  hide();
}

// Each box clicked back goes through its own handler, so that what it changed (the core's audio
// check, the tool bar's sub-folders button, the list) follows it back too.
void TsettingsForm::revertClicks() {
  // Both lists follow the order of allBoxes(), so they match by index. Before the first showing
  // shownWith_ is empty and nothing is clicked.
  const std::vector<QCheckBox*> boxes = allBoxes();
  for (std::size_t i = 0; i < boxes.size() && i < shownWith_.size(); ++i)
    if (boxes[i]->isChecked() != shownWith_[i]) boxes[i]->click();
}

std::vector<QCheckBox*> TsettingsForm::allBoxes() const {
  std::vector<QCheckBox*> boxes{SubfoldersBox, AskBeforeDiscardingBox, VerifyAudioBox};
  for (const auto& [key, box] : typeBoxes_) boxes.push_back(box);
  return boxes;
}
