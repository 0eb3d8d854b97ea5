#pragma once

// The system folders the installation writes (service unit, polkit policy,
// autostart entry, launchers), all below one root: the environment value
// ZEVA_SYSTEM_ROOT when it is an absolute path, else "/". Tests and staged
// installations point it at a folder of their own.

#include <optional>
#include <string>

namespace zeva::platform::linux_impl {

// Without a trailing slash; "" for the machine's own root.
std::string SystemRootPrefix();
// SystemRootPrefix() + "/" + `relative` (a path without leading slash).
std::string SystemPath(const std::string& relative);
// "etc/systemd/system/<name>.service"
std::string ServiceUnitRelativePath(const std::string& name);
// The program of the registered unit's ExecStart line (its first word,
// quotes removed); nothing when no unit file is registered below the root
// or it names no absolute program.
std::optional<std::string> RegisteredServiceProgram(const std::string& name);

}  // namespace zeva::platform::linux_impl
