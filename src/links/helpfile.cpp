#include "links/helpfile.h"

#include <QCoreApplication>
#include <QUrl>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/shell.h"

void OpenHelpFile(const std::string& helpFile, const std::string& topic) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(helpFile));
  if (!topic.empty()) url.setFragment(QString::fromStdString(topic));
  if (!fileExists(helpFile) || !shellOpen(url.toString(QUrl::FullyEncoded).toStdString()))
    throw VelmoraError("Unable to open help file " + helpFile);
}

std::string programHelpFile() { return (QCoreApplication::applicationDirPath() + "/velmora.html").toStdString(); }
