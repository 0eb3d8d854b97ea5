#include "Common/Error.h"
#include "Common/Text.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/Platform.h"

namespace zeva::ProgressStore {
namespace {

constexpr Ticks kRecentAge = 2 * kTicksPerMinute;

}  // namespace

void Write(const ProgressInfo& info) {
  // The id is checked first so that a bad id is always reported as such.
  const std::string path = FilePath(info.JobId);
  auto& files = platform::Env::Current().Files();
  files.CreateDirectories(Paths::Progress());
  // No ".previous" backup: the file is rewritten every two seconds and only
  // its latest state matters.
  Storage::ReplaceContent(path, Format(info), std::string());
}

std::optional<ProgressInfo> Read(const std::string& jobId) {
  const std::string path = FilePath(jobId);
  try {
    auto& files = platform::Env::Current().Files();
    if (!files.Exists(path)) return std::nullopt;
    return Parse(files.ReadAll(path));
  } catch (const std::exception&) {
    // Held, unreadable or damaged: the reader shows no progress rather than
    // a guess.
    return std::nullopt;
  }
}

bool Recent(const std::optional<ProgressInfo>& value) {
  if (!value || !value->Running) return false;
  const Ticks now = platform::Env::Current().Time().UtcNow();
  return now - value->UpdatedUtc < kRecentAge;
}

}  // namespace zeva::ProgressStore
