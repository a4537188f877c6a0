// The settings dialog: which of the four file types the list shows.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTabWidget;
struct config;

class TsettingsForm : public QDialog {
  Q_OBJECT
public:
  // The boxes are set from the record once, here; each click writes its flag back at once.
  TsettingsForm(config& settings, QWidget* parent);

  QTabWidget* PageControl1;
  QCheckBox* MP3Box;
  QCheckBox* WMABox;
  QCheckBox* OGGBox;
  QCheckBox* APEBox;
  QPushButton* Button1;

private:
  void FormCreate();
  void Button1Click();

  config& settings_;
};
