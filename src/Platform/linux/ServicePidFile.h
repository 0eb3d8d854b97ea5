#pragma once

// The service's pid file, for machines where systemd does not run the
// service (containers, CI, a service started by hand).
//
// File "<folder>/<service name>.pid": the pid and the state word, blank-padded
// to a fixed width so that the owner rewrites it in place:
//   "4711 Running" + blanks + "\n"
// The service holds an open-file-description write lock on it for its whole
// life. The kernel drops that lock when the process ends in any way, so a
// file left by a killed service is seen as stale (not believed) and the next
// start takes it over; a live holder refuses a second instance.

#include <optional>
#include <string>

#include "Platform/Platform.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {

// /run/<name>.pid for the machine's installation; "<ProgramData>/<name>.pid"
// when the ProgramData environment value points the product at another data
// folder (a test or demo installation), so that separate installations on one
// machine never see each other's service. The place never depends on who
// asks: root and an unprivileged caller read the same file (mode 0644).
std::string ServicePidFilePath(const std::string& serviceName);

struct PidFileState {
  int pid = 0;
  ServiceState state = ServiceState::kRunning;
};

// The service that holds the pid file at `path`, if one lives.
std::optional<PidFileState> ReadLivePidFile(const std::string& path);

class ServicePidFile {
 public:
  // Takes the file for this process with the state StartPending; ZevaError
  // 1056 when a live service holds it, another code when it cannot be made.
  static ServicePidFile Claim(const std::string& path);

  void SetState(ServiceState state);
  // Removes the file while still holding it (a clean stop).
  void Remove();

 private:
  ServicePidFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::string path_;
  UniqueFd fd_;
};

}  // namespace zeva::platform::linux_impl
