#pragma once

#include "Platform/Platform.h"
#include "Platform/linux/LocalFileSystem.h"
#include "Platform/linux/SmbFileSystem.h"

namespace zeva::platform::linux_impl {

// The file layer of the Linux platform: drive paths go to the host's file
// system (LocalFileSystem), UNC paths ("\\server\share\...", "\\?\UNC\...")
// to the SMB client (SmbFileSystem). A call naming one path of each kind
// (a rename or a replace across them) fails with kNotSameDevice, as a move
// between volumes does on Windows. Safe for concurrent use.
class LinuxFileSystem : public FileSystem {
 public:
  FileInfo Stat(const std::string& path) override;
  void CreateDirectories(const std::string& path) override;
  std::vector<DirEntry> List(const std::string& folder) override;
  std::string ReadAll(const std::string& path) override;
  std::unique_ptr<WritableFile> CreateNew(const std::string& path) override;
  std::unique_ptr<ReadBackFile> CreateNewToReadBack(const std::string& path) override;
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
  int ParallelTransfers(const std::string& path) override;
  bool IsNetworkVolume(const std::string& path) override;
  std::string HostLocation(const std::string& path) override;
  void RestrictToAdministrators(const std::string& folder) override;
  void AppendAtomic(const std::string& path, const std::string& data) override;
  std::string ReadRegularFile(const std::string& path, size_t maxBytes) override;
  void CreateAdminOnlyDirectory(const std::string& folder) override;
  void ShareForReading(const std::string& path) override;

 private:
  // The backend that owns `path`.
  FileSystem& For(const std::string& path);
  // The one backend of a call naming two paths (an empty `second` is ignored).
  FileSystem& For(const std::string& first, const std::string& second);

  LocalFileSystem local_;
  SmbFileSystem smb_;
};

}  // namespace zeva::platform::linux_impl
