#pragma once

#include <string>

namespace zeva::platform::linux_impl {

// sd_notify without libsystemd: sends `state` ("READY=1", "STOPPING=1") as one
// datagram to the unix socket named by NOTIFY_SOCKET, in the file-system or
// the abstract ("@name") namespace. Without NOTIFY_SOCKET (not started by
// systemd) nothing happens; a failed send is ignored, as systemd then only
// judges the service by its process.
void NotifyServiceManager(const std::string& state);

}  // namespace zeva::platform::linux_impl
