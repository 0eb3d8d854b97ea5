#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// FileSystem on SMB shares through libsmbclient, in user space: no mount,
// and the account of a share is the one its connection recorded
// (SmbConnections), otherwise a guest login. Differences from a local volume,
// all in the safe direction:
// - Rename tests the target first (the protocol would replace it).
// - MoveOverKeeping is not offered (kNotSupported): libsmbclient gives a file
//   no second name, so a caller moves the old file aside first.
// - Replace has no hard links to work with: the old file is renamed to the
//   backup (or a temporary) name and the new one renamed into its place; a
//   failure puts the old one back.
// - Share modes are not held against other SMB clients; writers of this
//   process are serialised by the client's lock.
// - Access lists are not carried over SMB: CopyAccessList and
//   RestrictToAdministrators fail with kNotSupported.
// - Flush has no server-side sync to ask for; data is on the server when
//   Close returns.
// - CreateNewToReadBack reads back through its own handle (opened for
//   reading and writing), and its time is set with the present as the
//   access time, so the look that keeps the access time is not needed.
class SmbFileSystem : public FileSystem {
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
  void Rename(const std::string& from, const std::string& to) override;
  void Delete(const std::string& path) override;
  void RemoveDirectory(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenRead(const std::string& path) override;
  std::unique_ptr<WritableFile> OpenAppend(const std::string& path) override;
  void SetLastWriteTime(const std::string& path, Ticks utc) override;
  std::optional<int64_t> FreeSpace(const std::string& folder) override;
  void CopyAccessList(const std::string& from, const std::string& to) override;
  void RestrictToAdministrators(const std::string& folder) override;
};

// errno of a failed libsmbclient call -> Windows code (network failures
// included: 53 for a server that cannot be reached, 64 for a connection lost).
int WindowsCodeFromSmbErrno(int err, bool folderExpected);
// The same for a call that names `server`: the library reports a server
// name that does not resolve as EINVAL, which is 53 only then (87 otherwise).
int WindowsCodeFromSmbErrno(int err, const std::string& server, bool folderExpected);

}  // namespace zeva::platform::linux_impl
