#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableView>

#include "workbench/filelist.h"
#include "workbench/foldertree.h"
#include "workbench/mainwindow.h"
#include "workbench/settings.h"

void TMainForm::openPath(const std::string& path) {
  const QFileInfo target(QFile::decodeName(QByteArray::fromStdString(path)));
  const QString folder = QDir::cleanPath(target.isDir() ? target.absoluteFilePath() : target.absolutePath());
  AppConfig.archive = QFile::encodeName(folder).toStdString();
  if (!target.isDir()) {
    const QString name = target.fileName();
    connect(
        this, &TMainForm::scanFinished, this,
        [this, name] {
          for (int row = 0; row < filesModel->rowCount(); ++row)
            if (filesModel->row(row).name == name) {
              files->selectRow(row);
              files->scrollTo(filesModel->index(row, 0));
            }
        },
        Qt::SingleShotConnection);
  }
  if (isVisible() && ShellTreeView1->selectFolder(AppConfig.archive)) ShellTreeView1FolderSelected();
}
