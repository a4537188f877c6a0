#include "links/helpfile.h"

#include <QCoreApplication>
#include <QUrl>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/shell.h"

void OpenHelpFile(const std::string& helpFile, const std::string& topic) {
  const std::string failure = "Unable to open help file " + helpFile;
  if (!fileExists(helpFile)) throw VelmoraError(failure);
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(helpFile));
  if (!topic.empty()) url.setFragment(QString::fromStdString(topic));
  // The opener ends after the call returns; its failure is shown in the error box then.
  shellOpenWatched(url.toString(QUrl::FullyEncoded).toStdString(),
                   [failure] { showMessage(MessageKind::Error, failure); });
}

std::string programHelpFile() { return (QCoreApplication::applicationDirPath() + "/velmora.html").toStdString(); }
