#include "EnterpriseBackup/EnterpriseBackup.h"

#include "Common/Error.h"
#include "Common/Text.h"
#include "LongPaths/LongPaths.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {
namespace {

// A root that cannot be examined is treated as not being a file: the folder
// rule then decides, and refuses a file outside the root.
bool IsExistingFile(const std::string& extendedPath) {
  try {
    const platform::FileInfo info = platform::Env::Current().Files().Stat(extendedPath);
    return info.exists && !info.isDirectory;
  } catch (const ZevaError&) {
    return false;
  }
}

std::string LastName(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool IsBelowBytewise(const std::string& file, const std::string& root) {
  if (!file.starts_with(root)) return false;
  if (root.ends_with('\\')) return file.size() > root.size();
  return file.size() > root.size() + 1 && file[root.size()] == '\\';
}

}  // namespace

std::string Relative(const std::optional<std::string>& sourceRoot, const std::string& file) {
  const std::string extendedRoot = LongPaths::Io(sourceRoot);
  const std::string extendedFile = LongPaths::Io(file);
  // A file spelled as the root plus a separator and more lies below the
  // root, so it cannot be the root itself: no case-insensitive comparison.
  const bool belowRoot = IsBelowBytewise(extendedFile, extendedRoot);
  if (!belowRoot && EqualsIgnoreCase(extendedRoot, extendedFile) && IsExistingFile(extendedRoot))
    return LastName(extendedFile);
  return LongPaths::Relative(*sourceRoot, file);
}

std::string Target(const BackupJob& job, const std::string& source) {
  const std::string relative = Relative(job.SourcePath, source);
  return LongPaths::Target(job.TargetPath.value_or(std::string()), relative);
}

}  // namespace zeva::EnterpriseBackup
