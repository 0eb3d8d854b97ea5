// Stat, folders and the simple per-file calls of LinuxFileSystem.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "Platform/linux/FileIo.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LocalFileSystem.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

// Follows links, so a link to a folder also counts.
bool IsDirectory(const std::string& hostPath) {
  struct stat st {};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder; on ENOENT it first makes the parent by recursion, then retries. For /a/b/c
// with only /a present: c fails, b is made, then c.
void MakeFolderTree(const std::string& host, const std::string& windowsPath) {
  if (::mkdir(host.c_str(), 0777) == 0) return;
  int err = errno;
  if (err == ENOENT) {
    std::string parent = HostParent(host);
    // Stops at the top, where the parent is the path itself or ".", so the recursion ends.
    if (parent != host && parent != ".") {
      MakeFolderTree(parent, windowsPath);
      if (::mkdir(host.c_str(), 0777) == 0) return;
      err = errno;
    }
  }
  // EEXIST also covers a folder made by another process a moment ago.
  if (err == EEXIST && IsDirectory(host)) return;
  ThrowErrno(err, FileOp::kCreateOrMove, windowsPath, host);
}

}  // namespace

FileInfo LocalFileSystem::Stat(const std::string& path) {
  std::string host = ToHostPath(path);
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) {
    // A missing path, or one whose component is not a folder, gives an empty FileInfo instead of
    // an error.
    if (errno == ENOENT || errno == ENOTDIR) return FileInfo{};
    ThrowErrno(errno, FileOp::kOther, path, host);
  }
  dev_t parentDevice = st.st_dev;
  bool linkTargetIsDirectory = false;
  // Parent device defaults to the entry's own, so only a folder can look like a mount point.
  if (S_ISDIR(st.st_mode)) {
    // "dir/.." crosses back over a mount point, so it names the folder holding it.
    struct stat parent {};
    if (::stat((host + "/..").c_str(), &parent) == 0) parentDevice = parent.st_dev;
  } else if (S_ISLNK(st.st_mode)) {
    linkTargetIsDirectory = IsDirectory(host);
  }
  return InfoFromStat(st, parentDevice, linkTargetIsDirectory);
}

void LocalFileSystem::CreateDirectories(const std::string& path) {
  MakeFolderTree(ToHostPath(path), path);
}

std::vector<DirEntry> LocalFileSystem::List(const std::string& folder) {
  std::string host = ToHostPath(folder);
  UniqueFd folderFd(::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid()) ThrowErrno(errno, FileOp::kOpenFolder, folder, host);
  struct stat folderStat {};
  if (::fstat(folderFd.get(), &folderStat) != 0)
    ThrowErrno(errno, FileOp::kOpenFolder, folder, host);

  // fdopendir owns the descriptor it gets and closedir closes it, so it gets a duplicate; folderFd
  // stays open for fstatat.
  int streamFd = ::fcntl(folderFd.get(), F_DUPFD_CLOEXEC, 0);
  if (streamFd < 0) ThrowErrno(errno, FileOp::kOpenFolder, folder, host);
  DIR* stream = ::fdopendir(streamFd);
  if (stream == nullptr) {
    int err = errno;
    ::close(streamFd);
    ThrowErrno(err, FileOp::kOpenFolder, folder, host);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(stream, ::closedir);

  std::vector<DirEntry> entries;
  for (;;) {
    // readdir returns null at the end and on error alike; errno, cleared first, tells them apart.
    errno = 0;
    struct dirent* item = ::readdir(stream);
    if (item == nullptr) {
      if (errno != 0) ThrowErrno(errno, FileOp::kOpenFolder, folder, host);
      break;
    }
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(folderFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while listing
      ThrowErrno(errno, FileOp::kOther, folder, host);
    }
    bool linkTargetIsDirectory = false;
    if (S_ISLNK(st.st_mode)) {
      struct stat target {};
      // Follows the link; a broken link gives false.
      linkTargetIsDirectory =
          ::fstatat(folderFd.get(), name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    // The listed folder's device is each entry's parent device, so a subfolder mounted from
    // elsewhere shows as a link.
    entries.push_back({name, InfoFromStat(st, folderStat.st_dev, linkTargetIsDirectory)});
  }
  // A stable order, as NTFS gives one.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::string LocalFileSystem::ReadAll(const std::string& path) {
  std::string host = ToHostPath(path);
  UniqueFd file(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) ThrowErrno(errno, FileOp::kOther, path, host);
  std::string content;
  struct stat st {};
  // The size is only a reserve hint; reading runs to end of file, so a file that grew is still
  // read whole.
  if (::fstat(file.get(), &st) == 0 && st.st_size > 0)
    content.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, FileOp::kOther, path, host);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  return content;
}

// Creates the file when missing, takes flock without waiting (kLock while another holder has it),
// appends and closes; the lock ends with the close.
void LocalFileSystem::AppendExclusive(const std::string& path, const std::string& data) {
  std::string host = ToHostPath(path);
  UniqueFd file(::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!file.valid()) ThrowErrno(errno, FileOp::kOther, path, host);
  if (int err = LockExclusiveNow(file.get())) ThrowErrno(err, FileOp::kLock, path, host);
  if (int writeErr = WriteAll(file.get(), data.data(), data.size())) {
    ThrowErrno(writeErr, FileOp::kOther, path, host);
  }
  // A close error is reported rather than dropped.
  if (int closeErr = file.Close()) ThrowErrno(closeErr, FileOp::kOther, path, host);
}

void LocalFileSystem::Rename(const std::string& from, const std::string& to) {
  std::string hostFrom = ToHostPath(from);
  std::string hostTo = ToHostPath(to);
  // RENAME_NOREPLACE refuses an existing target with EEXIST in the same step as the move.
  if (::renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0)
    return;
  int err = errno;

  struct stat source {};
  // The source is looked up after the failure, to tell a missing source from a missing target
  // folder.
  bool sourceExists = ::lstat(hostFrom.c_str(), &source) == 0;
  int sourceErr = sourceExists ? 0 : errno;
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    // No RENAME_NOREPLACE on this file system: a hard link refuses an
    // existing target in one step; folders and link-less file systems fall
    // back to test-then-rename.
    if (!sourceExists) ThrowErrno(sourceErr, FileOp::kOther, from, hostFrom);
    if (!S_ISDIR(source.st_mode)) {
      // After the link the file has two names; if unlinking the source fails, the new name is
      // removed again before throwing.
      if (::link(hostFrom.c_str(), hostTo.c_str()) == 0) {
        if (::unlink(hostFrom.c_str()) == 0) return;
        err = errno;
        ::unlink(hostTo.c_str());
        ThrowErrno(err, FileOp::kOther, from, hostFrom);
      }
      err = errno;
      if (err == EEXIST) ThrowErrno(err, FileOp::kCreateOrMove, to, hostTo);
      // These errors mean hard links cannot be used here, so the code falls through to
      // test-then-rename; any other error is thrown.
      if (err != EPERM && err != EOPNOTSUPP && err != EMLINK)
        ThrowErrno(err, FileOp::kOther, from, hostFrom);
    }
    struct stat target {};
    if (::lstat(hostTo.c_str(), &target) == 0)
      ThrowErrno(EEXIST, FileOp::kCreateOrMove, to, hostTo);
    if (::rename(hostFrom.c_str(), hostTo.c_str()) == 0) return;
    err = errno;
  }
  if (err == EEXIST) ThrowErrno(err, FileOp::kCreateOrMove, to, hostTo);
  // ENOENT with the source present means the target's folder is missing, reported as kOpenFolder
  // on the target.
  if (err == ENOENT && sourceExists) ThrowErrno(ENOENT, FileOp::kOpenFolder, to, hostTo);
  ThrowErrno(err, FileOp::kOther, from, hostFrom);
}

void LocalFileSystem::Delete(const std::string& path) {
  std::string host = ToHostPath(path);
  if (::unlink(host.c_str()) != 0) ThrowErrno(errno, FileOp::kOther, path, host);
}

void LocalFileSystem::RemoveDirectory(const std::string& path) {
  std::string host = ToHostPath(path);
  struct stat st {};
  // A link to a folder is unlinked; a link to a file falls through to rmdir, which refuses it.
  if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && IsDirectory(host)) {
    // Windows removes a link to a folder itself, never the folder it points to.
    if (::unlink(host.c_str()) != 0) ThrowErrno(errno, FileOp::kOther, path, host);
    return;
  }
  if (::rmdir(host.c_str()) == 0) return;
  // POSIX allows rmdir to report a non-empty folder as EEXIST or ENOTEMPTY; both become ENOTEMPTY.
  int err = errno == EEXIST ? ENOTEMPTY : errno;
  ThrowErrno(err, FileOp::kOther, path, host);
}

}  // namespace zeva::platform::linux_impl
