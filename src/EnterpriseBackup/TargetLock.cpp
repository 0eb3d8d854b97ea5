// The name of the machine-wide lock that allows one run per target folder.
#include <string>
#include <string_view>
#include <vector>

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

std::vector<std::string> SplitOnBackslash(std::string_view text) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\\', begin);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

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

  std::string root;
  std::vector<std::string> rest;
  if (drive) {
    root = text.substr(0, 2);
    rest = SplitOnBackslash(std::string_view(text).substr(3));
  } else {
    std::vector<std::string> names;
    for (std::string& part : SplitOnBackslash(std::string_view(text).substr(2)))
      if (!part.empty()) names.push_back(std::move(part));
    if (names.size() < 2) return stored;
    root = "\\\\" + names[0] + "\\" + names[1];
    rest.assign(names.begin() + 2, names.end());
  }
  std::vector<std::string> kept;
  for (const std::string& part : rest) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string result = root;
  for (const std::string& part : kept) result += "\\" + part;
  const bool trailingSeparator = IsSeparator(text.back());
  if ((drive && kept.empty()) || (trailingSeparator && !result.ends_with('\\'))) result += '\\';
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
