#pragma once

// The install step's guard against replacing the programs under a running
// backup: a progress record that says "running" and was written less than
// two minutes ago. A record left by a service that died in the middle of a
// run gets older and stops blocking.

#include <string>

#include "Common/Time.h"
#include "Platform/MaintenanceHost.h"

namespace zeva::maintenance {

inline constexpr const char* kActiveBackupMessage =
    "Devam eden yedekleme bulundu. Yedekleme bitince kurulumu yeniden calistirin; etkin isi "
    "zorla durdurmayin.";

// Whether one of the "*.xml" records in `progressFolder` shows a backup
// running at `nowUtc`. Files that cannot be read or parsed, links and
// anything but regular files prove nothing and are skipped.
bool ActiveBackupFound(platform::MaintenanceHost& host, const std::string& progressFolder,
                       Ticks nowUtc);

}  // namespace zeva::maintenance
