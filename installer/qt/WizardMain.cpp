// Setup-Wizard -ProjectPath <folder>: the setup wizard, started by Setup
// from the folder it unpacked the release to. Exit code 0 installed (or
// cancelled by the user), 5 password refused, 1 error.

#include <QApplication>
#include <QStyleFactory>
#include <string>
#include <vector>

#include "AdminAccess/AdminAccess.h"
#include "Platform/SetupHost.h"
#include "installer/MaintenanceSteps.h"
#include "installer/WizardFlow.h"
#include "installer/qt/QtWizardUi.h"

int main(int argc, char** argv) {
  zeva::platform::SetupHost& host = zeva::platform::DefaultSetupHost();
  std::optional<std::string> project =
      zeva::setup::ProjectPathArgument(std::vector<std::string>(argv + 1, argv + argc));
  if (!project) {
    host.WriteError("Kullanım: Setup-Wizard -ProjectPath <klasör>\n");
    return zeva::setup::kExitError;
  }
  if (!host.HasDisplay()) {
    host.WriteError("Kurulum sihirbazı pencerelerini gösteremiyor: grafik ekran bulunamadı.\n");
    return zeva::setup::kExitError;
  }
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  zeva::setup::QtWizardUi ui;
  zeva::setup::MaintenanceSteps steps;
  zeva::setup::WizardContext context{
      host, ui, steps,
      [](std::string_view typed) { return zeva::AdminAccess::Process().Check(typed); }, *project};
  return zeva::setup::RunWizard(context);
}
