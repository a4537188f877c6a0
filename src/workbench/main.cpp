// Program entry of the window program.
#include <QApplication>

#include "links/aboutform.h"
#include "platform/instancelock_qt.h"
#include "platform/messagebox_qt.h"
#include "platform/messages.h"
#include "platform/saverecovery.h"
#include "workbench/mainwindow.h"

int main(int argc, char** argv) {
  const InstanceLock lock("VELMORA");
  QApplication application(argc, argv);
  QApplication::setApplicationName(ApplicationTitle);
  QApplication::setOrganizationName("Quenmar");
  QApplication::setDesktopFileName("velmora");
  installMessageBoxes();
  // What saves cut short by a crash left behind is put right before the window reads any file.
  if (const std::vector<std::string> recovered = recoverCutSavesAtStart(); !recovered.empty()) {
    std::string text = "Velmora found saves that were cut short:";
    for (const std::string& line : recovered) text += "\n" + line;
    showMessage(MessageKind::Warning, text);
  }

  TMainForm MainForm;
  MainForm.aboutform = new Taboutform(&MainForm);
  // QApplication has taken its own options out of argv; the rest is a folder or file to open.
  if (argc > 1) MainForm.openPath(argv[1]);
  MainForm.show();
  return QApplication::exec();
}
