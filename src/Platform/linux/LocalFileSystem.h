#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// FileSystem over the host's POSIX calls, for drive paths. Windows share modes
// between the product's own processes are flock(2) locks: a file that Windows
// would hold without sharing is held with LOCK_EX; readers take no lock, so
// they never block a writer. Safe for concurrent use.
class LocalFileSystem : public FileSystem {
 public:
  FileInfo Stat(const std::string& path) override;
  void CreateDirectories(const std::string& path) override;
  std::vector<DirEntry> List(const std::string& folder) override;
  std::string ReadAll(const std::string& path) override;
  std::unique_ptr<WritableFile> CreateNew(const std::string& path) override;
  void AppendExclusive(const std::string& path, const std::string& data) override;
  void Replace(const std::string& replaced, const std::string& replacement,
               const std::string& backup) override;
  void MoveOverKeeping(const std::string& from, const std::string& to,
                       const std::string& keep) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Delete(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenRead(const std::string& path) override;
  std::unique_ptr<WritableFile> OpenAppend(const std::string& path) override;
  void SetLastWriteTime(const std::string& path, Ticks utc) override;
  std::optional<int64_t> FreeSpace(const std::string& folder) override;
  void CopyAccessList(const std::string& from, const std::string& to) override;
  void RestrictToAdministrators(const std::string& folder) override;
  void AppendAtomic(const std::string& path, const std::string& data) override;
  std::string ReadRegularFile(const std::string& path, size_t maxBytes) override;
  void CreateAdminOnlyDirectory(const std::string& folder) override;
  void ShareForReading(const std::string& path) override;
};

}  // namespace zeva::platform::linux_impl
