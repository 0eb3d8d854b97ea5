// ZevaBilgisayarYedeklemeTray: one tray agent per logon session, with the
// rights of the signed-in user.

#include <QApplication>
#include <QStyleFactory>

#include "Platform/Desktop.h"
#include "Platform/Platform.h"
#include "TrayAgent/qt/TrayAgentApp.h"
#include "TrayWindowSignal/TrayWindowSignal.h"
#include "VersionInfo/VersionSection.inc"

int main(int argc, char** argv) {
  bool existed = false;
  std::unique_ptr<zeva::platform::NamedMutex> trayMutex =
      zeva::platform::Env::Current().Objects().CreateOwnedMutex(zeva::TrayWindowSignal::TrayMutex,
                                                                 existed);
  if (existed) return 0;  // another tray agent runs in this logon

  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setQuitOnLastWindowClosed(false);
  zeva::gui::TrayAgentApp agent(zeva::platform::DefaultDesktop());
  int code = app.exec();
  trayMutex.reset();
  return code;
}
