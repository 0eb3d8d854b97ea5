#pragma once

#include <string>
#include <vector>

namespace zeva::Program {

enum ExitCode { kSuccess = 0, kFailure = 1, kUsage = 2, kAccessRefused = 5 };

// The one entry of both executables. `windowed` is the graphical build, which
// has no console: its console commands stop at the password prompt.
int Main(const std::vector<std::string>& args, bool windowed);

}  // namespace zeva::Program
