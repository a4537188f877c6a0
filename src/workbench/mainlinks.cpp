// The main window's Help and Tools commands: manual, web site, update check, about box and the
// sibling-program launchers.
#include "links/aboutform.h"
#include "links/helpfile.h"
#include "links/launchers.h"
#include "links/siteaddresses.h"
#include "platform/shell.h"
#include "update/getnewver.h"
#include "workbench/mainwindow.h"

void TMainForm::createUpdateChecker() {
  updateChecker = new TmGetNewVer(this);
  updateChecker->URLCurrVerFile = versionFileAddress();
  updateChecker->SiteName = MakerWebHost;
  updateChecker->FailureDlg = true;
  updateChecker->DownloadDlg = true;
}

void TMainForm::HelpActionExecute() { OpenHelpFile(programHelpFile(), ""); }

void TMainForm::websiteActionExecute() { shellOpen(productPage()); }

// Uses the checker that createUpdateChecker set up in the constructor, so its version file address
// and dialog flags are in place before the command can run.
void TMainForm::UpdateActionExecute() { updateChecker->CheckNewVersion(); }

void TMainForm::AboutActionExecute() {
  // Null until the program entry has created the dialog; until then the command does nothing.
  if (!aboutform) return;
  aboutform->show();
  aboutform->raise();
  aboutform->activateWindow();
}

// The row is the action's index in LaunchActions, so SiblingPrograms must keep the same order.
void TMainForm::launchActionExecute(std::size_t row) { launchSibling(SiblingPrograms.at(row), selectedfile()); }
