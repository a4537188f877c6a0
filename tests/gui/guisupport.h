// What the window tests share: one application with its settings in a temporary folder, captured
// message boxes and shell calls, small audio files, a window opened on a folder.
#pragma once

#include <QStringList>

#include <memory>
#include <ostream>
#include <string>


class TMainForm;

// Readable test failure output.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '{' << texts.join(", ").toStdString() << '}';
}

// The application, with XDG_CONFIG_HOME pointing at a folder of this test run.
void ensureApplication();
// Empties the program's settings store.
void clearSettings();
void storeSetting(const char* name, const QVariant& value);
QVariant storedSetting(const char* name);

// Opens a window with the folder as the remembered one and waits until its first scan ended.
std::unique_ptr<TMainForm> openWindow(const std::string& folder);
// Runs the refresh command (as from the tool bar) and waits until that scan ended.
void refreshAndWait(TMainForm& window);
// Waits for the next end of a scan.
bool waitForScan(TMainForm& window, int scans = 1);
// The "File" cells from top to bottom.
QStringList listedNames(const TMainForm& window);
QString statusText(const TMainForm& window);
// Selects the list row of that file name as a click would; false when it is not listed.
bool selectFile(TMainForm& window, const QString& name);
// The eight panel texts in field order.
QStringList panelTexts(const TMainForm& window);
