/*
 * Shows the options of one kind of conversion and previews what it would do to the files. A
 * changed option restarts a short timer; when it runs out, the preview starts over, plans the
 * files in slices on the window's thread and gives the complete list to a worker thread that
 * settles the clashes. Its result is taken over only if no newer preview has begun, which a
 * generation counter tells. The summary then decides whether OK is enabled.
 */
#include "workbench/convertdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "workbench/previewmodel.h"
#include "workbench/settings.h"

namespace {

// A slice of the preview takes about this long, so the window answers in between.
constexpr int sliceMilliseconds = 8;
const char* const defaultFormat = "%tracknumber% - %artist% - %title%";

// Splits at runs of commas and white space: "artist, title  album" gives three words, and a blank
// text gives an empty list.
std::vector<std::string> listOf(const QString& text) {
  std::vector<std::string> words;
  for (const QString& word : text.split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts))
    words.push_back(word.toStdString());
  return words;
}

// Writes the words in a form that listOf reads back.
QString joinedWords(const std::vector<std::string>& words) {
  QStringList list;
  for (const std::string& word : words) list << QString::fromStdString(word);
  return list.join(", ");
}

}  // namespace

// Also the key under which the formats of a kind are remembered, so changing a text here loses
// sight of the history stored under the old one.
QString ConvertDialog::caption(ConversionKind kind) {
  switch (kind) {
    case ConversionKind::rename: return "Tags to File Names";
    case ConversionKind::fromName: return "File Names to Tags";
    case ConversionKind::number: return "Number Tracks";
    case ConversionKind::changeCase: return "Change Case";
    case ConversionKind::replace: return "Replace Text";
  }
  return {};
}

ConvertDialog::ConvertDialog(ConversionKind kind, std::vector<std::string> paths, std::string folder, QWidget* parent)
    : QDialog(parent), kind_(kind), paths_(std::move(paths)) {
  setWindowTitle(caption(kind));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  // Runs before the buttons and the timers exist, although optionsChanged uses both. The option
  // widgets therefore get their initial values before their signals are connected.
  addOptions(form);
  model_ = new PreviewModel(std::move(folder), kind == ConversionKind::rename, this);
  table_ = new QTableView(this);
  table_->setModel(model_);
  // Rows of one height and columns that do not measure their texts keep 10 000 rows quick.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setColumnHidden(1, kind == ConversionKind::rename);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setWordWrap(false);
  layout->addWidget(table_, 1);
  summary_ = new QLabel(this);
  layout->addWidget(summary_);
  buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &ConvertDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ConvertDialog::reject);
  layout->addWidget(buttons);
  resize(760, 520);

  // Starting a running timer begins its 200 ms anew, so the preview waits for a pause in the
  // typing.
  restart_ = new QTimer(this);
  restart_->setSingleShot(true);
  restart_->setInterval(200);
  connect(restart_, &QTimer::timeout, this, &ConvertDialog::restartPreview);
  // An interval of 0 fires once the event loop has dealt with the waiting events, which lets the
  // window paint and take input between slices. Being single-shot, it is started again by
  // previewSlice while files remain.
  slice_ = new QTimer(this);
  slice_->setSingleShot(true);
  slice_->setInterval(0);
  connect(slice_, &QTimer::timeout, this, &ConvertDialog::previewSlice);
  // The first preview starts without the delay; it needs the model, the summary, the buttons and
  // the slice timer made above.
  restartPreview();
}

// Connects the box itself, so an option added this way restarts the preview without further code.
QCheckBox* ConvertDialog::addCheck(QFormLayout* form, const QString& text) {
  auto* box = new QCheckBox(text, this);
  form->addRow(box);
  connect(box, &QCheckBox::toggled, this, &ConvertDialog::optionsChanged);
  return box;
}

// Creates the widgets of this kind alone; request() tests the pointers to find out which options
// there are. Set a widget's initial value before connecting it, as optionsChanged relies on
// members the constructor makes later.
void ConvertDialog::addOptions(QFormLayout* form) {
  auto lineEdit = [this, form](const QString& label, const QString& text) {
    auto* edit = new QLineEdit(text, this);
    form->addRow(label, edit);
    connect(edit, &QLineEdit::textChanged, this, &ConvertDialog::optionsChanged);
    return edit;
  };
  switch (kind_) {
    case ConversionKind::rename:
    case ConversionKind::fromName: {
      formatBox = new QComboBox(this);
      formatBox->setEditable(true);
      // Typed text is not added to the list by pressing Return; accept() is what remembers a
      // format.
      formatBox->setInsertPolicy(QComboBox::NoInsert);
      std::vector<std::string> history = loadFormatHistory(caption(kind_).toStdString());
      if (history.empty()) history.push_back(defaultFormat);
      for (const std::string& format : history) formatBox->addItem(QString::fromStdString(format));
      form->addRow("Format:", formatBox);
      form->addRow(new QLabel("%key% stands for a tag key (%artist%, %album%, %tracknumber% ...), / for a folder" +
                                  QString(kind_ == ConversionKind::fromName ? ", %_% for a part to skip." : "."),
                              this));
      connect(formatBox, &QComboBox::currentTextChanged, this, &ConvertDialog::optionsChanged);
      if (kind_ == ConversionKind::rename)
        windowsSafeBox = addCheck(form, "Replace the characters other systems refuse: \\ : * ? \" < > |");
      break;
    }
    case ConversionKind::number:
      startBox = new QSpinBox(this);
      startBox->setRange(0, 9999);
      startBox->setValue(1);
      form->addRow("First number:", startBox);
      connect(startBox, &QSpinBox::valueChanged, this, &ConvertDialog::optionsChanged);
      totalBox = addCheck(form, "Set the track total");
      byFolderBox = addCheck(form, "Count each folder from the first number");
      discBox = addCheck(form, "Set the disc number (one more for each folder when counted by folder)");
      discStartBox = new QSpinBox(this);
      discStartBox->setRange(0, 999);
      discStartBox->setValue(1);
      form->addRow("Disc number:", discStartBox);
      connect(discStartBox, &QSpinBox::valueChanged, this, &ConvertDialog::optionsChanged);
      break;
    case ConversionKind::changeCase:
      keysEdit = lineEdit("Keys:", {});
      keysEdit->setPlaceholderText("every text key");
      modeBox = new QComboBox(this);
      // The order must be that of the CaseMode values, because request() casts the index to one.
      modeBox->addItems({"Title Case", "UPPER CASE", "lower case", "Sentence case"});
      form->addRow("Case:", modeBox);
      connect(modeBox, &QComboBox::currentIndexChanged, this, &ConvertDialog::optionsChanged);
      smallWordsEdit = lineEdit("Small words:", joinedWords(defaultSmallWords()));
      tidyBox = addCheck(form, "Trim and collapse spaces");
      break;
    case ConversionKind::replace:
      keysEdit = lineEdit("Keys:", {});
      keysEdit->setPlaceholderText("every text key");
      fromEdit = lineEdit("Find:", {});
      toEdit = lineEdit("Replace with:", {});
      regexBox = addCheck(form, "Regular expression ($1, $2 ... for the captures)");
      ignoreCaseBox = addCheck(form, "Ignore case");
      tidyBox = addCheck(form, "Trim and collapse spaces");
      break;
  }
}

// Collects the options into a request. Options this kind does not have keep the request's defaults
// or become false.
ConversionRequest ConvertDialog::request() const {
  ConversionRequest request;
  request.kind = kind_;
  if (formatBox) request.format = formatBox->currentText().toStdString();
  request.windowsSafe = windowsSafeBox && windowsSafeBox->isChecked();
  if (startBox) request.start = startBox->value();
  request.total = totalBox && totalBox->isChecked();
  request.byFolder = byFolderBox && byFolderBox->isChecked();
  // The disc number is passed on only when its box is ticked; discStartBox is created together
  // with discBox, so one test covers both.
  if (discBox && discBox->isChecked()) request.disc = discStartBox->value();
  if (keysEdit) request.keys = listOf(keysEdit->text());
  if (modeBox) request.caseMode = static_cast<CaseMode>(modeBox->currentIndex());
  if (smallWordsEdit) request.smallWords = listOf(smallWordsEdit->text());
  // The Find field stands for all four replacement widgets, which are created together.
  if (fromEdit) request.replacement = {fromEdit->text().toStdString(), toEdit->text().toStdString(),
                                       regexBox->isChecked(), ignoreCaseBox->isChecked()};
  request.tidySpaces = tidyBox && tidyBox->isChecked();
  return request;
}

// Ten quick keystrokes call this ten times but lead to one new preview, 200 ms after the last.
void ConvertDialog::optionsChanged() {
  complete_ = false;
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  restart_->start();
}

void ConvertDialog::restartPreview() {
  // Without the stop, a slice still due from the previous preview could run in addition to the one
  // started below.
  slice_->stop();
  // A settling thread of the previous preview is not stopped; the new number makes its result be
  // dropped when it finishes.
  ++generation_;
  model_->clear();
  settled_.clear();
  planned_ = 0;
  complete_ = false;
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  std::string error;
  conversion_ = Conversion::make(request(), paths_, error);
  // Options that make no conversion leave the table empty and OK disabled, with the reason in red,
  // until an option changes.
  if (!conversion_) {
    summary_->setStyleSheet("color: red");
    summary_->setText(QString::fromStdString(error));
    return;
  }
  summary_->setStyleSheet({});
  summary_->setText("Reading the files...");
  slice_->start();
}

// Plans files until the time is used up, then lets the event loop run. The clock is looked at
// between files, so one slow file is still finished and lengthens its slice. With no paths at all
// it goes straight on to settling.
void ConvertDialog::previewSlice() {
  QElapsedTimer elapsed;
  elapsed.start();
  std::vector<PlannedFile> slice;
  while (planned_ < paths_.size() && elapsed.elapsed() < sliceMilliseconds) slice.push_back(conversion_->plan(planned_++));
  model_->append(std::move(slice));
  if (planned_ < paths_.size()) {
    summary_->setText(QString("Reading the files... %1 of %2").arg(planned_).arg(paths_.size()));
    slice_->start();
    return;
  }
  // The clashes between the names are looked for on a thread of their own: for thousands of files
  // that takes longer than the window may pause.
  summary_->setText("Looking for clashes...");
  // The thread works on a copy, so the table can go on reading the model. Both lambdas share it,
  // which keeps it alive even if the dialog goes first.
  auto settled = std::make_shared<std::vector<PlannedFile>>(model_->files());
  // Copied because restartPreview may replace conversion_ while the thread still runs.
  const Conversion conversion = *conversion_;
  QThread* settling = QThread::create([conversion, settled] { conversion.settle(*settled); });
  const unsigned generation = ++generation_;
  // With the dialog as context, this runs on the window's thread and is dropped if the dialog has
  // been destroyed.
  connect(settling, &QThread::finished, this, [this, settled, generation] {
    if (generation != generation_) return;
    settled_ = std::move(*settled);
    model_->takeProblems(settled_);
    complete_ = true;
    showSummary();
    emit previewFinished();
  });
  // The thread has no parent and deletes itself when done, so it may outlive the dialog.
  connect(settling, &QThread::finished, settling, &QObject::deleteLater);
  settling->start();
}

// A file with a problem counts as refused even if it would change. Of 10 files, 3 with a problem,
// 5 changing and 2 already right give "5 of 10 files change; 3 stay as they are (in red)". With
// none changing, OK stays disabled.
void ConvertDialog::showSummary() {
  std::size_t changing = 0, refused = 0;
  for (const PlannedFile& file : settled_) {
    if (!file.problem.empty()) ++refused;
    else if (file.changes()) ++changing;
  }
  QString text = QString("%1 of %2 files change").arg(changing).arg(settled_.size());
  if (refused > 0) text += QString("; %1 stay as they are (in red)").arg(refused);
  summary_->setText(text);
  buttons->button(QDialogButtonBox::Ok)->setEnabled(changing > 0);
}

void ConvertDialog::accept() {
  // accept() is a slot that can be called without the button, so a disabled OK alone would not
  // hold it back.
  if (!complete_) return;
  // Formats are remembered on confirmation, not while typing, which keeps half-typed ones out of
  // the history.
  if (formatBox) rememberFormat(caption(kind_).toStdString(), formatBox->currentText().toStdString());
  QDialog::accept();
}
