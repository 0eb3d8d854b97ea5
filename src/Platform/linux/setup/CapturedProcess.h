#pragma once

#include <string>
#include <vector>

#include "Platform/SetupHost.h"

namespace zeva::platform::linux_impl {

// SetupHost::RunCaptured on Linux (see there).
CapturedRun RunWithCapturedOutput(const std::string& program, const std::vector<std::string>& args);

}  // namespace zeva::platform::linux_impl
