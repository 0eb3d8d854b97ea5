#include <memory>

#include "Common/Error.h"
#include "Common/Text.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::ProgressStore {
namespace {

constexpr Ticks kRecentAge = 2 * kTicksPerMinute;

// Readers in other processes see the old record or the new one, never half of
// one: the content goes to a flushed temporary file that is swapped in by one
// replace (no ".previous" backup: the file is rewritten every two seconds and
// only its latest state matters) or, the first time, one rename.
void SwapIn(platform::FileSystem& files, const std::string& path, const std::string& content) {
  const std::string temp = path + "." + NewGuid() + ".tmp";
  bool tempIsOurs = true;
  try {
    std::unique_ptr<platform::WritableFile> file;
    try {
      file = files.CreateNew(temp);
    } catch (const ZevaError& e) {
      // Somebody else's file under that name: not ours to delete.
      if (e.code() == winerr::kFileExists) tempIsOurs = false;
      throw;
    }
    file->Write(content);
    file->Flush();
    file->Close();
    file.reset();
    if (files.Exists(path))
      files.Replace(path, temp, std::string());
    else
      files.Rename(temp, path);
  } catch (...) {
    if (tempIsOurs) {
      try {
        if (files.Exists(temp)) files.Delete(temp);
      } catch (...) {
      }
    }
    throw;
  }
}

}  // namespace

void Write(const ProgressInfo& info) {
  // The id is checked first so that a bad id is always reported as such.
  const std::string path = FilePath(info.JobId);
  auto& files = platform::Env::Current().Files();
  files.CreateDirectories(Paths::Progress());
  SwapIn(files, path, Format(info));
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
