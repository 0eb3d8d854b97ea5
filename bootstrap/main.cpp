// Setup: the release in one file. Arguments are ignored; exit code 0 when
// the wizard ended well (installed, or cancelled by the user), 1 after any
// failure, once its box is closed.

#include "Platform/SetupHost.h"
#include "bootstrap/Bootstrap.h"
#include "bootstrap/qt/ErrorBox.h"

int main() {
  zeva::platform::SetupHost& host = zeva::platform::DefaultSetupHost();
  std::optional<std::string> error;
  try {
    error = zeva::setup::Install(host, host.OwnExecutable());
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (!error) return 0;
  zeva::setup::ShowErrorBox(zeva::setup::kErrorCaption, *error, host.HasDisplay());
  return 1;
}
