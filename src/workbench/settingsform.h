// The settings dialog: which file types the list shows, one check box per dispatch row, whether
// unsaved edits are asked about, whether saves verify the audio, and whether the list takes in the
// sub-folders.
#pragma once

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QPushButton;
class QTabWidget;
struct config;

class TsettingsForm : public QDialog {
  Q_OBJECT
public:
  // The boxes are set from the record once, here; each click writes its flag back at once.
  TsettingsForm(config& settings, QWidget* parent);

  // The box of the row with that settings key; nullptr when there is no such row.
  QCheckBox* typeBoxOf(const std::string& settingsKey) const;

  QTabWidget* PageControl1;
  // The boxes of the four original rows, under their own names.
  QCheckBox* MP3Box;
  QCheckBox* WMABox;
  QCheckBox* OGGBox;
  QCheckBox* APEBox;
  // "Include sub-folders", on the "Folders" page.
  QCheckBox* SubfoldersBox;
  // On the "Editing" page; the audio check is handed to the core as it is clicked.
  QCheckBox* AskBeforeDiscardingBox;
  QCheckBox* VerifyAudioBox;
  QPushButton* Button1;
  // Puts every box back as it was when the dialog was shown, and closes it.
  QPushButton* CancelButton;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate();
  void Button1Click();
  void cancelClick();
  void revertClicks();
  std::vector<QCheckBox*> allBoxes() const;

  config& settings_;
  std::vector<std::pair<std::string, QCheckBox*>> typeBoxes_;
  std::vector<bool> shownWith_;  // each box of allBoxes() as the dialog was shown
};
