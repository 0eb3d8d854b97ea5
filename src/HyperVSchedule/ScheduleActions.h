#pragma once

// ZevaHyperVSchedule: the daily or weekly unattended backup of one VM to one
// target as a scheduled task, run under the system account.

#include <string>

#include "HyperVBackup/Output.h"
#include "Platform/Hypervisor.h"
#include "Platform/TaskScheduler.h"

namespace zeva::hyperv {

struct ScheduleArguments {
  std::string action;  // Create, Status, Remove, StartTest, TestNas, Probe, Run
  std::string vm, target, stage;  // Base64 as given
  std::string frequency = "Daily", weekday = "Saturday", time = "02:00";
  int keepCount = 7;
  std::string id;
  bool credentialInput = false;
};

// The parameter binding: names ignoring case, the allowed sets of Action,
// Frequency and Weekday, KeepCount 2 to 30. ZevaError with the refusal.
ScheduleArguments ParseScheduleArguments(int argc, const char* const* argv);

struct ScheduleHost {
  platform::Hypervisor& hypervisor;
  platform::TaskScheduler& scheduler;
  // Folder of ZevaHyperV and of this program (Windows form).
  std::string programFolder;
};

// Runs the action; returns the exit code. Failures write their standard
// error line here (and the log line for Run and Probe).
int RunSchedule(const ScheduleArguments& args, ScheduleHost& host, Output& out);

}  // namespace zeva::hyperv
