#pragma once

// The maintenance steps: build and staging, install, update, uninstall and
// the data-folder hardening. Each runs in the calling process. The setup
// wizard runs Build and Install inside its own process and hands them its
// authorization; the command files at the top of the tree (Build.sh,
// Install.sh, Update.sh) and the scripts in scripts/ run them through the
// maintenance program, which asks for the password itself.
//
// Paths here are host paths (the folder the product tree was unpacked to,
// "/tmp/ZevaHyperV_Setup_x/ZevaBilgisayarYedekleme_v2_1_5"). Every step ends
// with a ZevaError carrying its Turkish message when it fails.

#include <functional>
#include <string>

namespace zeva::maintenance {

// Where a step writes its lines: the console when it runs on its own
// (progress lines, and warnings on standard error), the setup log, one line
// per record, when the wizard runs it.
class StepOutput {
 public:
  virtual ~StepOutput() = default;
  virtual void Progress(const std::string& line) = 0;
  virtual void Warning(const std::string& line) = 0;
};

// What a step does about the administrator password. The wizard hands over
// the authorization it holds after its own dialog and confirmation; it lives
// only in that process's memory. Otherwise the step asks through
// `askPassword` (the script password dialog: five tries, true when the
// right password was given) before it changes anything.
struct Authorization {
  bool handedOver = false;
  std::function<bool()> askPassword;

  static Authorization HandedOver() { return Authorization{true, {}}; }
};

// Stages dist/ under `projectRoot`: the three executables, their three
// .config files, the logo and HyperV/ZevaHyperV, HyperV/ZevaHyperVSchedule.
void Build(const std::string& projectRoot, StepOutput& out);

// Installs from dist/ under `projectRoot` into the program folder, with the
// active-backup guard, copies of replaced files and rollback.
void Install(const std::string& projectRoot, const Authorization& auth, StepOutput& out);

// Replaces the seven program files in place from dist/ under `projectRoot`.
void Update(const std::string& projectRoot, const Authorization& auth, StepOutput& out);

// Removes the service and the tray autostart; keeps every file and all data.
void Uninstall(const Authorization& auth, StepOutput& out);

// Restricts the data folder to root and the administrators.
void SecureData(StepOutput& out);

// Host path of the program folder ("<ProgramFiles>/ZevaBilgisayarYedekleme").
std::string ProgramFolder();

}  // namespace zeva::maintenance
