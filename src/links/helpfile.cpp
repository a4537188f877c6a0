/*
 * Finds the manual and hands it to the desktop as a file URL. programHelpFile gets the path
 * through helpFileFor, and OpenHelpFile checks that the file exists before the opener starts.
 */
#include "links/helpfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>
#include <filesystem>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/shell.h"

void OpenHelpFile(const std::string& helpFile, const std::string& topic) {
  // Built up front because the callback can run after this call has returned and so holds its own
  // copy.
  const std::string failure = "Unable to open help file " + helpFile;
  if (!fileExists(helpFile)) throw VelmoraError(failure);
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(helpFile));
  if (!topic.empty()) url.setFragment(QString::fromStdString(topic));
  // The opener ends after the call returns; its failure is shown in the error box then.
  shellOpenWatched(url.toString(QUrl::FullyEncoded).toStdString(),
                   [failure] { showMessage(MessageKind::Error, failure); });
}

std::string helpFileFor(const std::string& programFolder) {
  const std::string beside = programFolder + "/velmora.html";
  if (fileExists(beside)) return beside;
  const std::string installed =
      std::filesystem::path(programFolder + "/" VELMORA_DOC_FROM_PROGRAM "/velmora.html").lexically_normal().string();
  // With neither file there, the path beside the program is returned, and OpenHelpFile then names
  // it in its error.
  return fileExists(installed) ? installed : beside;
}

std::string programHelpFile() {
  return helpFileFor(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
}
