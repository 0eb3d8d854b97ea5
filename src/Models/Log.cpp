#include "Models/Log.h"

#include <mutex>

#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::Log {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

// One call, one line: line breaks become blanks.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

std::string FormatLine(Ticks localNow, const std::optional<std::string>& jobId,
                       const std::string& message) {
  // A hand-edited job id must not be able to start a line of its own either.
  const std::string id = jobId && !jobId->empty() ? OneLine(*jobId) : std::string("system");
  return FormatDateTime(localNow) + " [" + id + "] " + OneLine(message) + "\r\n";
}

void Write(const std::optional<std::string>& jobId, const std::string& message) {
  try {
    Paths::Ensure();
    auto& env = platform::Env::Current();
    std::lock_guard lock(LogMutex());
    // Read under the lock so the lines of one process stay in time order.
    const Ticks localNow = env.Zone().ToLocal(env.Time().UtcNow());
    const std::string file = Paths::Join(Paths::LogDir(), FormatDate(localNow) + ".log");
    // One write per line: another process appending at the same moment
    // never drops it (all of the product's processes write this file).
    env.Files().AppendAtomic(file, FormatLine(localNow, jobId, message));
  } catch (...) {
    // A line that cannot be written is lost; logging never stops the caller.
  }
}

}  // namespace zeva::Log
