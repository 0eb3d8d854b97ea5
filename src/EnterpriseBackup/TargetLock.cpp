// The name of the machine-wide lock that allows one run per target folder.
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "LongPaths/LongPaths.h"

namespace zeva::EnterpriseBackup {
namespace {

constexpr size_t kLockKeyDigits = 24;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The full-path resolution of the platform (GetFullPathName) applied to the
// target as stored: backslashes only, repeated separators collapsed, "." and
// ".." resolved within the drive or \\server\share root, and, unlike the
// comparisons of validation, a trailing separator kept. "D:\Yedek" and
// "D:\Yedek\" therefore give two keys, as they do on Windows. Leading blanks
// in front of a drive or UNC path are skipped, as the platform's resolution
// does; inner and trailing blanks stay, because the run writes to exactly
// that folder. Text that is not a drive or UNC path stays as it is: the run
// then fails with the path refusal once it holds the lock.
std::string FullPathKeepingSeparators(const std::string& stored) {
  size_t start = 0;
  while (start < stored.size() && IsAsciiBlank(stored[start])) ++start;
  const std::string text = ReplaceAll(stored.substr(start), "/", "\\");
  const bool drive = LongPaths::IsDrivePath(text);
  const bool unc =
      text.starts_with("\\\\") && !text.starts_with("\\\\?\\") && !text.starts_with("\\\\.\\");
  if (!drive && !unc) return stored;

  std::string result;
  try {
    result = BackupEngine::FullPath(text);
  } catch (const ZevaError&) {
    return stored;  // no \\server\share root: the run refuses the path itself
  }
  const bool trailingSeparator = IsSeparator(text.back());
  // A drive root resolves to "D:"; as a target it is the folder "D:\".
  if ((drive && result.size() == 2) || (trailingSeparator && !result.ends_with('\\')))
    result += '\\';
  return result;
}

}  // namespace

std::string TargetLockPath(const OptText& targetPath) {
  return FullPathKeepingSeparators(targetPath.value_or(std::string()));
}

std::string TargetLockName(const BackupJob& job) {
  const std::string digest = FileOps::Sha256Hex(UpperInvariant(TargetLockPath(job.TargetPath)));
  return "Global\\ZevaEnterprise_" + digest.substr(0, kLockKeyDigits);
}

}  // namespace zeva::EnterpriseBackup
