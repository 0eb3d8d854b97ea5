#pragma once

// The setup wizard's flow: elevation, the password, the welcome dialog and
// the confirmation, the Hyper-V programs' check, the build and install
// steps in this process with the authorization handed over, the checks of
// what was installed, and the exit code (0 installed or cancelled by the
// user, 5 password refused, 1 error). The dialogs are behind WizardUi and
// the maintenance steps behind WizardSteps, so the flow runs in tests
// without a display and without installing anything.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Maintenance/Steps.h"
#include "Platform/SetupHost.h"

namespace zeva::setup {

inline constexpr int kExitInstalled = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitRefused = 5;
inline constexpr int kPasswordTries = 5;
inline constexpr const char* kExpectedVersion = "2.1.5";

class WizardUi {
 public:
  virtual ~WizardUi() = default;
  // One password dialog; nothing when it was not closed through "Giriş Yap".
  // The caller wipes the text.
  virtual std::optional<std::string> AskPassword() = 0;
  // The welcome dialog; true only when closed through "Kurulumu Başlat".
  // `logoPath` may name a missing file (no logo then).
  virtual bool Welcome(const std::string& logoPath) = 0;
  // Yes/No with the warning icon; true for Yes.
  virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
  // OK, no icon; returns when closed.
  virtual void Box(const std::string& caption, const std::string& text) = 0;
  // Runs `work` to its end while the user sees that setup is busy, and
  // rethrows its error here. `work` may run on another thread; ShowLine
  // may be called from it.
  virtual void RunBusy(const std::function<void()>& work) = 0;
  virtual void ShowLine(const std::string& line) = 0;
};

class WizardSteps {
 public:
  virtual ~WizardSteps() = default;
  virtual void Build(const std::string& projectRoot, maintenance::StepOutput& out) = 0;
  virtual void Install(const std::string& projectRoot, const maintenance::Authorization& auth,
                       maintenance::StepOutput& out) = 0;
  // Host path of the installed program folder.
  virtual std::string ProgramFolder() = 0;
};

struct WizardContext {
  platform::SetupHost& host;
  WizardUi& ui;
  WizardSteps& steps;
  // The administrator password check (AdminAccess::Check).
  std::function<bool(std::string_view)> checkPassword;
  std::string projectPath;
};

// The wizard's function Auth: at most five dialogs; a box after each wrong
// password. True when the right password was given.
bool Auth(WizardUi& ui, const std::function<bool(std::string_view)>& checkPassword);

// The Hyper-V programs of the release ("prebuilt/HyperV/ZevaHyperV" and
// "prebuilt/HyperV/ZevaHyperVSchedule" under `projectPath`): each must be a
// regular, executable ELF program. ZevaError "Hyper-V betik sözdizimi
// hatası: <name> | <reason>" at the first that is not.
void CheckHyperVPrograms(platform::SetupHost& host, const std::string& projectPath);

// The whole flow; returns the exit code. A log that cannot be set up ends it
// at once with 1 and the reason on standard error.
int RunWizard(WizardContext& context);

// "-ProjectPath <path>" (the name in any letter case); nothing when missing.
std::optional<std::string> ProjectPathArgument(const std::vector<std::string>& args);

}  // namespace zeva::setup
