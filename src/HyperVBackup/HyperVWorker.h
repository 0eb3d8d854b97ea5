#pragma once

// ZevaHyperV: one action per process on this host's hypervisor — List,
// Backup, Verify or Restore — with its output lines, audit log and exit code.

#include <map>
#include <string>

#include "HyperVBackup/Output.h"
#include "HyperVBackup/TreeCopy.h"
#include "Platform/Hypervisor.h"

namespace zeva::hyperv {

struct WorkerArguments {
  std::string action;  // List, Backup, Verify, Restore
  // The Base64 values as given; RunWorker decodes them.
  std::string vm, target, stage, backup, restore;
  // Two Base64 lines of a share account on standard input, used for the
  // share root of the target (Backup) or of the stored backup (Verify,
  // Restore); the scheduled run hands its sealed account over this way.
  bool shareCredentialInput = false;
};

// Parses "-Name value" pairs (names ignoring case). ZevaError for an unknown
// name or an action outside the set, as the parameter binding refuses them.
WorkerArguments ParseWorkerArguments(int argc, const char* const* argv);

// The data folder's parts the worker writes to.
std::string AuditFolder();
std::string LockFolder();
// Appends one audit line; a failure goes to `out` as a warning only.
void Audit(const std::string& message, Output& out);

// Runs the action; returns the exit code (0 or 1). Errors print their
// standard error line and audit line here.
int RunWorker(const WorkerArguments& args, platform::Hypervisor& hypervisor, Output& out,
              const TreeCopyOptions& copyOptions = {});

// The parts of a backup or restore, for callers that drive them directly.
std::string NewBackup(platform::Hypervisor& hypervisor, const std::string& vmName, const std::string& target,
                      const std::string& stage, Output& out, const TreeCopyOptions& copyOptions);
void RestoreBackup(platform::Hypervisor& hypervisor, const std::string& backup, const std::string& restoreRoot,
                   const std::string& stage, Output& out, const TreeCopyOptions& copyOptions);

}  // namespace zeva::hyperv
