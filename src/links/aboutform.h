// The about box: the program's version read from its own version block, the maker's links.
#pragma once

#include <QDialog>
#include <QLabel>
#include <string>

#include "links/gsfileversioninfo.h"

class QPushButton;

// A label that reads as a web link and reports clicks.
class LinkLabel : public QLabel {
  Q_OBJECT
public:
  LinkLabel(const QString& text, QWidget* parent);

signals:
  void clicked();

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class Taboutform : public QDialog {
  Q_OBJECT
public:
  // Created once, right after the main window, and kept hidden until "About". Reads the version of
  // the given program file and appends it to the main window's title.
  explicit Taboutform(QWidget* mainWindow, const std::string& executable = ownExecutable());

  const TgsFileVersionInfo& versionInfo() const { return versionInfo_; }

  // The running program's file.
  static std::string ownExecutable();

  void Label5Click();
  void Label6Click();
  void Button1Click();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate(QWidget* mainWindow, const std::string& executable);

  TgsFileVersionInfo versionInfo_;
  QLabel* Label4;
  QPushButton* Button1;
};

// The banner across the top of the about box.
QPixmap aboutBanner();
