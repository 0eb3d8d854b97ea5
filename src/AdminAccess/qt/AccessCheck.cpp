/*
 * Asks for the administrator password before a maintenance step: in the terminal when no display
 * is reachable, otherwise in the window dialog, creating a QApplication first when none exists.
 */
#include "Maintenance/AccessCheck.h"

#include <QApplication>
#include <memory>

#include "AdminAccess/AdminAccess.h"
#include "AdminAccess/ScriptPassword.h"
#include "AdminAccess/qt/ScriptPasswordDialog.h"
#include "Platform/DisplayProbe.h"

namespace zeva::maintenance {

bool RunAccessCheck() {
  AdminAccess& access = AdminAccess::Process();
  if (!platform::DisplayReachable()) return RunScriptPasswordPrompt(access);

  // A maintenance program has no application object of its own until now.
  std::unique_ptr<QApplication> app;
  if (QApplication::instance() == nullptr) {
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "ZevaBilgisayarYedekleme";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
  }
  gui::ScriptPasswordDialog dialog(access);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace zeva::maintenance
