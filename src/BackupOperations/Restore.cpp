#include <string>
#include <utility>
#include <vector>

#include "BackupOperations/BackupOperations.h"
#include "BackupOperations/StoredCopies.h"
#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "LongPaths/LongPaths.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "Platform/Platform.h"

namespace zeva::BackupOperations {
namespace {

using namespace detail;

// As Windows decides it: a leading separator or a drive letter with a colon
// ("C:", "C:x", "\x", "/x", "\\server").
bool IsRooted(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '\\' || path[0] == '/') return true;
  const char letter = path[0];
  const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && path.size() >= 2 && path[1] == ':';
}

bool IsEmptyFolder(const std::string& extendedPath) {
  const platform::FileInfo info = StatOrMissing(extendedPath);
  return info.exists && info.isDirectory &&
         platform::Env::Current().Files().List(extendedPath).empty();
}

// The product's own work names: versions, partial transfers, identity marker.
// The product makes them only at the backup's root; deeper down the same
// names are a user's own files and folders, restored like any other.
bool IsWorkFolder(const std::string& name) {
  return EqualsIgnoreCase(name, ".zeva_versions") || EqualsIgnoreCase(name, ".zeva_work");
}
bool IsWorkFile(const std::string& name) { return StartsWithIgnoreCase(name, ".zeva-"); }

// Returns the destination in extended form when every check passes.
std::string CheckDestination(const BackupJob& job, const std::string& destination) {
  if (!IsRooted(destination)) throw ZevaError("Geri yükleme için mutlak yol gerekli.");
  const std::string extended = LongPaths::Io(destination);
  if (!IsEmptyFolder(extended))
    throw ZevaError("Geri yükleme hedefi mevcut ve BOŞ bir mutlak klasör olmalı.");
  const std::string full = BackupEngine::Normalize(LongPaths::Plain(extended));
  if (BackupEngine::EqualOrChild(full, BackupEngine::Normalize(job.SourcePath)) ||
      BackupEngine::EqualOrChild(full, BackupEngine::Normalize(job.TargetPath)))
    throw ZevaError("Geri yükleme hedefi kaynak veya yedek klasörünün altında olamaz.");
  return extended;
}

void RestoreFile(const std::string& storedCopy, const std::string& restored) {
  FileOps::CopyNoOverwrite(storedCopy, restored);
  VerifyPair(storedCopy, restored);
}

void RestoreTree(const std::string& backupRoot, const std::string& destination) {
  auto& files = platform::Env::Current().Files();
  // (folder, its path relative to the backup root). The root is walked even
  // when it is a link or a mount point (a backup disk mounted there): skipping
  // it would report an empty restore as done. Links below it are never followed.
  std::vector<std::pair<std::string, std::string>> stack{{backupRoot, ""}};
  while (!stack.empty()) {
    const auto [folder, relative] = std::move(stack.back());
    stack.pop_back();
    files.CreateDirectories(relative.empty() ? destination
                                             : LongPaths::Target(destination, relative));
    const bool atRoot = relative.empty();
    const std::vector<platform::DirEntry> entries = files.List(folder);
    for (const platform::DirEntry& entry : entries)
      if (entry.info.isDirectory && !entry.info.isLink && !(atRoot && IsWorkFolder(entry.name)))
        stack.emplace_back(ChildPath(folder, entry.name), ChildRelative(relative, entry.name));
    for (const platform::DirEntry& entry : entries) {
      if (entry.info.isDirectory || entry.info.isLink || (atRoot && IsWorkFile(entry.name)))
        continue;
      RestoreFile(ChildPath(folder, entry.name),
                  LongPaths::Target(destination, ChildRelative(relative, entry.name)));
    }
  }
}

}  // namespace

void RestoreTo(const BackupJob& job, const std::string& destination) {
  const std::string extendedDestination = CheckDestination(job, destination);
  NetworkShareSession session = NetworkShareSession::Open(job);
  const std::string targetRoot = job.TargetPath.value_or("");

  // The source as it is now decides: a single-file job whose file is gone
  // restores the whole backup folder.
  const std::string sourceRoot = LongPaths::Io(job.SourcePath);
  if (IsFile(sourceRoot)) {
    const std::string name = FileName(sourceRoot);
    RestoreFile(LongPaths::Target(targetRoot, name), LongPaths::Target(destination, name));
    return;
  }
  RestoreTree(LongPaths::Io(targetRoot), extendedDestination);
}

}  // namespace zeva::BackupOperations
