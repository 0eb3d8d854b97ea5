#pragma once

#include <optional>
#include <string>

#include "Common/Time.h"

namespace zeva::Log {

// Appends "yyyy-MM-dd HH:mm:ss [id] message" + CR LF to Logs\yyyy-MM-dd.log
// (local time). CR and LF in the message become blanks; an empty or absent id
// is written "system". Never fails towards the caller: a line that cannot be
// written is lost.
void Write(const std::optional<std::string>& jobId, const std::string& message);

// The line as written, for tests.
std::string FormatLine(Ticks localNow, const std::optional<std::string>& jobId,
                       const std::string& message);

}  // namespace zeva::Log
