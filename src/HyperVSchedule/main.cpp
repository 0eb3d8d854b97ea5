// ZevaHyperVSchedule: scheduled Hyper-V backups. See ScheduleActions.h.

#include "Common/Error.h"
#include "HyperVSchedule/ScheduleActions.h"
#include "Platform/HypervisorHost.h"

// The exit code is 1 for any failure. Argument errors are printed bare, while errors from opening
// the hypervisor or task scheduler, or from RunSchedule, carry the HYPER-V error prefix. Otherwise
// RunSchedule's own return value becomes the exit code.
int main(int argc, char** argv) {
  using namespace zeva::hyperv;
  Output& out = StandardOutput();
  ScheduleArguments args;
  try {
    args = ParseScheduleArguments(argc, argv);
  } catch (const std::exception& e) {
    out.Error(e.what());  // refused by the parameter binding, before any action
    return 1;
  }
  try {
    auto hypervisor = zeva::platform::OpenHypervisor();
    auto scheduler = zeva::platform::OpenTaskScheduler();
    ScheduleHost host{*hypervisor, *scheduler, zeva::platform::host::ProgramFolder()};
    return RunSchedule(args, host, out);
  } catch (const std::exception& e) {
    out.Error(std::string("HYPER-V ZAMANLAMA HATASI: ") + e.what());
    return 1;
  }
}
