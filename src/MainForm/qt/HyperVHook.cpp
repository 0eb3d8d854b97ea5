#include "MainForm/qt/HyperVHook.h"

#include <string>

#include "AdminAccess/qt/MessageBox.h"
#include "AdminAccess/qt/PasswordWindow.h"
#include "HyperVManager/qt/HyperVManagerWindow.h"
#include "Platform/Desktop.h"

namespace zeva::gui {

void OpenHyperVWindow(QWidget* owner) {
  platform::Desktop& desktop = platform::DefaultDesktop();
  // Installed, the Hyper-V programs lie in HyperV beside the window program;
  // in a build tree they lie beside it.
  std::string folder = desktop.ProgramFolder();
  if (!desktop.SiblingProgram("HyperV/ZevaHyperV").empty()) folder += "/HyperV";

  hyperv::Prompts prompts = hyperv::Prompts::Default();
  prompts.message = [](QWidget* parent, const std::string& text) {
    MessageBox::Show(parent, MessageBox::Icon::kInformation, QString(), QString::fromStdString(text));
  };
  // Every operation but the listing asks for the password again.
  prompts.passwordGate = [](QWidget* parent) { return RequireLogin(parent); };

  hyperv::HyperVManagerWindow window(desktop.ToProductPath(folder), std::move(prompts), owner);
  window.exec();
}

}  // namespace zeva::gui
