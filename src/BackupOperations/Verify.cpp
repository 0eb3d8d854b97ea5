#include <string>
#include <utility>
#include <vector>

#include "BackupOperations/BackupOperations.h"
#include "BackupOperations/StoredCopies.h"
#include "Common/Error.h"
#include "LongPaths/LongPaths.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "Platform/Platform.h"

namespace zeva::BackupOperations {

int VerifyStoredFiles(const BackupJob& job) {
  using namespace detail;
  NetworkShareSession session = NetworkShareSession::Open(job);
  auto& files = platform::Env::Current().Files();
  const std::string targetRoot = job.TargetPath.value_or("");
  const std::string sourceRoot = LongPaths::Io(job.SourcePath);

  const platform::FileInfo root = StatOrMissing(sourceRoot);
  if (root.exists && !root.isDirectory) {
    VerifyPair(sourceRoot, LongPaths::Target(targetRoot, FileName(sourceRoot)));
    return 1;
  }
  if (!root.exists) throw ZevaError("Kaynak klasöre erişilemiyor.");

  // (folder, its path relative to the source root). The root is walked even
  // when it is a link or a mount point: the job names it on purpose, and
  // skipping it would report an empty source as verified. Links below it are
  // never followed.
  std::vector<std::pair<std::string, std::string>> stack{{sourceRoot, ""}};
  int verified = 0;
  while (!stack.empty()) {
    const auto [folder, relative] = std::move(stack.back());
    stack.pop_back();
    const std::vector<platform::DirEntry> entries = files.List(folder);
    for (const platform::DirEntry& entry : entries)
      if (entry.info.isDirectory && !entry.info.isLink)
        stack.emplace_back(ChildPath(folder, entry.name), ChildRelative(relative, entry.name));
    for (const platform::DirEntry& entry : entries) {
      if (entry.info.isDirectory || entry.info.isLink) continue;
      VerifyPair(ChildPath(folder, entry.name),
                 LongPaths::Target(targetRoot, ChildRelative(relative, entry.name)));
      ++verified;
    }
  }
  return verified;
}

}  // namespace zeva::BackupOperations
