#include "workbench/settingsform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/font_qt.h"
#include "workbench/config.h"

namespace {

QCheckBox* typeBox(const char* caption, bool config::*flag, config& settings, QWidget* page) {
  auto* box = new QCheckBox(caption, page);
  box->setMinimumSize(97, 17);
  // MP3BoxClick, WMABoxClick, OGGBoxClick, APEBoxClick: what the box shows is in force at once.
  QObject::connect(box, &QCheckBox::clicked, page, [&settings, flag](bool checked) { settings.*flag = checked; });
  return box;
}

}  // namespace

TsettingsForm::TsettingsForm(config& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
  setWindowTitle("Settings");
  setFont(formFont());

  PageControl1 = new QTabWidget(this);
  auto* page = new QWidget;
  MP3Box = typeBox("MP3", &config::mp3, settings, page);
  WMABox = typeBox("WMA", &config::wma, settings, page);
  OGGBox = typeBox("OGG", &config::ogg, settings, page);
  APEBox = typeBox("APE", &config::ape, settings, page);
  auto* boxes = new QGridLayout(page);
  boxes->setContentsMargins(16, 16, 16, 16);
  boxes->setHorizontalSpacing(70);
  boxes->setVerticalSpacing(20);
  boxes->addWidget(MP3Box, 0, 0);
  boxes->addWidget(WMABox, 0, 1);
  boxes->addWidget(OGGBox, 1, 0);
  boxes->addWidget(APEBox, 1, 1);
  boxes->setRowStretch(2, 1);
  boxes->setColumnStretch(2, 1);
  PageControl1->addTab(page, "File types");

  Button1 = new QPushButton("&Ok", this);
  Button1->setMinimumSize(75, 25);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TsettingsForm::Button1Click);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);
  resize(353, 194);

  FormCreate();
}

void TsettingsForm::FormCreate() {
  MP3Box->setChecked(settings_.mp3);
  OGGBox->setChecked(settings_.ogg);
  WMABox->setChecked(settings_.wma);
  APEBox->setChecked(settings_.ape);
  Button1->setFocus();
}

// The dialog stays in existence and keeps its boxes for the next showing.
void TsettingsForm::Button1Click() { hide(); }
