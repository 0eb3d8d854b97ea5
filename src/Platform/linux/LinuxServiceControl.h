#pragma once

// The service manager on Linux.
//
// With systemd running the machine (PID 1 is systemd and /run/systemd/system
// exists) the service is the unit "<name>.service": queries map
// `systemctl show` (LoadState, ActiveState, SubState); start is `systemctl
// start`, which returns once the service reported readiness or failed, so a
// failed start is reported as one; stop is `systemctl stop --no-block`, as
// the Windows call returns before the service has stopped.
//
// Elsewhere (containers, CI) the service is the process holding the pid file
// of ServicePidFile.h: Running while it lives; start spawns the program of
// the registered unit file (SystemRoot.h) with "--service", or without one
// "<folder>/ZevaBilgisayarYedekleme --service", detached, and waits for it to
// report running, stop sends SIGTERM and waits for it to end. A service
// started by hand on a systemd machine is found the same way.
//
// The service process itself (RunService) blocks SIGTERM and SIGINT in every
// thread and takes them in the control thread as the stop request. A system
// shutdown reaches it as the same SIGTERM from systemd, so OnStop serves for
// both here; OnShutdown does the same work.

#include <optional>
#include <string>

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// The state of a unit from the "Key=Value" lines of `systemctl show`;
// nothing when the unit is not known to systemd.
std::optional<ServiceState> StateFromSystemdShow(const std::string& showOutput);

// PID 1 is systemd and /run/systemd/system exists.
bool SystemdRunsMachine();

class LinuxServiceControl : public ServiceControl {
 public:
  void RunService(const std::string& name, ServiceHandler& handler) override;
  ServiceState Query(const std::string& name) override;
  void Start(const std::string& name) override;
  void Stop(const std::string& name) override;
};

}  // namespace zeva::platform::linux_impl
