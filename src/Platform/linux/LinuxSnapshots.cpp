#include "Platform/linux/LinuxSnapshots.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

// Inode number of the root folder of every btrfs subvolume.
constexpr ino_t kSubvolumeRootInode = 256;

bool IsBtrfs(int fd) {
  struct statfs info {};
  return ::fstatfs(fd, &info) == 0 && info.f_type == BTRFS_SUPER_MAGIC;
}

UniqueFd OpenFolder(const std::string& hostPath, int extraFlags = 0) {
  return UniqueFd(::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags));
}

std::string Below(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string BaseName(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

bool IsSnapshotName(const std::string& name) {
  if (name.size() != 32) return false;
  for (char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<std::string> RealPath(const std::string& hostPath) {
  char* resolved = ::realpath(hostPath.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  ::free(resolved);
  return out;
}

[[noreturn]] void ThrowSnapshotError(int err, const std::string& windowsPath) {
  ThrowSystemError(SnapshotErrorCode(err), windowsPath);
}

// The root folder of the subvolume that holds the folder `canonical` (a path
// without links): the nearest folder upwards whose inode is a subvolume root,
// on the same subvolume. A folder that is reached only through a bind mount
// of a plain folder has no such root on its way up and is refused.
std::string SubvolumeRoot(const std::string& canonical, const std::string& volumeRoot) {
  struct stat start {};
  if (::stat(canonical.c_str(), &start) != 0) ThrowErrno(errno, FileOp::kOpenFolder, volumeRoot);
  std::string folder = canonical;
  struct stat here = start;
  while (here.st_ino != kSubvolumeRootInode) {
    if (folder == "/") ThrowSystemError(winerr::kNotSupported, volumeRoot);
    std::string parent = HostParent(folder);
    if (::stat(parent.c_str(), &here) != 0) ThrowErrno(errno, FileOp::kOpenFolder, volumeRoot);
    if (here.st_dev != start.st_dev) ThrowSystemError(winerr::kNotSupported, volumeRoot);
    folder = parent;
  }
  return folder;
}

// The snapshot folder of a subvolume, made 0700 when missing. An existing
// entry must be a real folder of the same subvolume, not a link or a mount.
UniqueFd OpenSnapshotFolder(const std::string& subvolumeRoot, const std::string& volumeRoot) {
  const std::string folder = Below(subvolumeRoot, LinuxSnapshots::kSnapshotFolderName);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    ThrowSnapshotError(errno, volumeRoot);
  UniqueFd fd = OpenFolder(folder, O_NOFOLLOW);
  if (!fd.valid()) ThrowSnapshotError(errno == ELOOP ? ENOTDIR : errno, volumeRoot);
  struct stat root {}, own {};
  if (::stat(subvolumeRoot.c_str(), &root) != 0 || ::fstat(fd.get(), &own) != 0 ||
      own.st_dev != root.st_dev)
    ThrowSystemError(winerr::kNotSupported, volumeRoot);
  return fd;
}

void DestroySubvolume(int parentFd, const std::string& name, const std::string& windowsPath) {
  struct btrfs_ioctl_vol_args args {};
  std::memcpy(args.name, name.data(), name.size());
  if (::ioctl(parentFd, BTRFS_IOC_SNAP_DESTROY, &args) != 0) ThrowSnapshotError(errno, windowsPath);
}

}  // namespace

int SnapshotErrorCode(int err) {
  switch (err) {
    case EPERM:
    case EACCES:
    case EROFS:
      return winerr::kAccessDenied;
    case ENOTTY:  // not a btrfs folder
    case EINVAL:  // not a subvolume
    case EXDEV:
      return winerr::kNotSupported;
    case ENOSPC:
    case EDQUOT:
      return winerr::kDiskFull;
    default:
      return WindowsCodeFromErrno(err, FileOp::kOther);
  }
}

bool LinuxSnapshots::Supports(const std::string& volumeRoot) {
  try {
    UniqueFd fd = OpenFolder(ToHostPath(volumeRoot));
    return fd.valid() && IsBtrfs(fd.get());
  } catch (const ZevaError&) {
    return false;  // an unmapped or malformed drive is no snapshot volume
  }
}

SnapshotProvider::Snapshot LinuxSnapshots::Create(const std::string& volumeRoot) {
  const std::optional<std::string> canonical = RealPath(ToHostPath(volumeRoot));
  if (!canonical) ThrowErrno(errno, FileOp::kOpenFolder, volumeRoot);
  {
    UniqueFd probe = OpenFolder(*canonical);
    if (!probe.valid()) ThrowErrno(errno, FileOp::kOpenFolder, volumeRoot);
    if (!IsBtrfs(probe.get())) ThrowSystemError(winerr::kNotSupported, volumeRoot);
  }

  const std::string subvolumeRoot = SubvolumeRoot(*canonical, volumeRoot);
  // Where the drive's folder lies inside the subvolume ("" or "/a/b").
  const std::string inside =
      subvolumeRoot == "/" ? (*canonical == "/" ? "" : *canonical)
                           : canonical->substr(subvolumeRoot.size());

  UniqueFd source = OpenFolder(subvolumeRoot);
  if (!source.valid()) ThrowErrno(errno, FileOp::kOpenFolder, volumeRoot);
  UniqueFd folder = OpenSnapshotFolder(subvolumeRoot, volumeRoot);

  const std::string name = NewGuid();
  struct btrfs_ioctl_vol_args_v2 args {};
  args.fd = source.get();
  args.flags = BTRFS_SUBVOL_RDONLY;
  std::memcpy(args.name, name.data(), name.size());
  if (::ioctl(folder.get(), BTRFS_IOC_SNAP_CREATE_V2, &args) != 0)
    ThrowSnapshotError(errno, volumeRoot);

  const std::string snapshot = Below(Below(subvolumeRoot, kSnapshotFolderName), name);
  try {
    return Snapshot{snapshot, "\\\\?\\" + ToWindowsPath(snapshot + inside)};
  } catch (...) {
    try {
      DestroySubvolume(folder.get(), name, volumeRoot);
    } catch (...) {
    }
    throw;
  }
}

void LinuxSnapshots::Delete(const std::string& id) {
  // Only "<folder>/.zeva-snapshots/<32 hex>" where the folder path has no
  // links or dot components, and only when that entry is a read-only
  // subvolume on btrfs: nothing else is ever deleted here.
  const std::string parent = HostParent(id);
  const std::string name = BaseName(id);
  const std::optional<std::string> realParent = RealPath(parent);
  if (id.empty() || id[0] != '/' || !IsSnapshotName(name) ||
      BaseName(parent) != kSnapshotFolderName || !realParent || *realParent != parent ||
      id != Below(parent, name))
    ThrowSystemError(winerr::kInvalidParameter, id);

  UniqueFd folder = OpenFolder(parent, O_NOFOLLOW);
  if (!folder.valid()) ThrowErrno(errno, FileOp::kOpenFolder, id);
  if (!IsBtrfs(folder.get())) ThrowSystemError(winerr::kInvalidParameter, id);

  UniqueFd snapshot(::openat(folder.get(), name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!snapshot.valid()) ThrowErrno(errno, FileOp::kOther, id, id);
  struct stat info {};
  __u64 flags = 0;
  if (::fstat(snapshot.get(), &info) != 0 || info.st_ino != kSubvolumeRootInode ||
      ::ioctl(snapshot.get(), BTRFS_IOC_SUBVOL_GETFLAGS, &flags) != 0 ||
      (flags & BTRFS_SUBVOL_RDONLY) == 0)
    ThrowSystemError(winerr::kInvalidParameter, id);
  snapshot.Reset();

  DestroySubvolume(folder.get(), name, id);
}

}  // namespace zeva::platform::linux_impl
