/*
 * Answers file questions for the verify and restore walks. StatOrMissing treats an unreachable
 * path as absent, and IsFile and the SHA-256 comparison of two files are built on it. The
 * remaining helpers join names onto walk paths with backslashes.
 */
#include "BackupOperations/StoredCopies.h"

#include "Common/Error.h"
#include "Common/FileOps.h"
#include "LongPaths/LongPaths.h"

namespace zeva::BackupOperations::detail {

platform::FileInfo StatOrMissing(const std::string& path) {
  try {
    return platform::Env::Current().Files().Stat(path);
  } catch (const ZevaError&) {
    // Only ZevaError is turned into "missing"; any other exception still reaches the caller.
    return platform::FileInfo{};
  }
}

bool IsFile(const std::string& path) {
  const platform::FileInfo info = StatOrMissing(path);
  return info.exists && !info.isDirectory;
}

void VerifyPair(const std::string& first, const std::string& second) {
  // Checking `second` first means a missing copy fails with the verify message rather than a read
  // error.
  if (!IsFile(second) || FileOps::Sha256File(first) != FileOps::Sha256File(second))
    throw ZevaError("Dosya doğrulanamadı: " + LongPaths::Plain(first));
}

std::string ChildPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  // "\\?\C:\" and "Veri" give "\\?\C:\Veri".
  return path + "\\" + name;
}

std::string ChildRelative(const std::string& relative, const std::string& name) {
  return relative.empty() ? name : relative + "\\" + name;
}

std::string FileName(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  // Both separators count: "a/b\c" gives "c", and a path ending in a separator gives "".
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace zeva::BackupOperations::detail
