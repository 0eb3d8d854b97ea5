#pragma once

// The machine's processes from /proc: executable path, command line, pid.
// Root sees every process; others see what /proc lets them (an executable or
// command line that cannot be read is left empty / unknown).

#include <vector>

#include "Platform/MaintenanceHost.h"

namespace zeva::platform::linux_impl {

std::vector<ProcessInfo> ListProcesses();
// SIGKILL; a process already gone is no error.
void KillProcess(int pid);

}  // namespace zeva::platform::linux_impl
