#include "Platform/linux/LinuxSnapshots.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxSnapshotsMounts.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

// Inode number of the root folder of every btrfs subvolume.
constexpr ino_t kSubvolumeRootInode = 256;

bool IsBtrfs(int fd) {
  struct statfs info {};
  return ::fstatfs(fd, &info) == 0 && info.f_type == BTRFS_SUPER_MAGIC;
}

bool IsBtrfsPath(const std::string& hostPath) {
  struct statfs info {};
  return ::statfs(hostPath.c_str(), &info) == 0 && info.f_type == BTRFS_SUPER_MAGIC;
}

UniqueFd OpenFolder(const std::string& hostPath, int extraFlags = 0) {
  return UniqueFd(::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags));
}

UniqueFd OpenFolderAt(int folder, const std::string& name) {
  return UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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

// The root folder of the subvolume that holds `canonical` (a path without
// links): the nearest folder upwards whose inode is a subvolume root, on the
// same subvolume (each btrfs subvolume has a device number of its own). A
// folder reached only through a bind mount of a plain folder has no such
// root on its way up and is refused.
std::string SubvolumeRoot(const std::string& canonical, const std::string& windowsPath) {
  struct stat start {};
  if (::stat(canonical.c_str(), &start) != 0) ThrowErrno(errno, FileOp::kOpenFolder, windowsPath);
  std::string folder = canonical;
  struct stat here = start;
  while (!(S_ISDIR(here.st_mode) && here.st_ino == kSubvolumeRootInode)) {
    if (folder == "/") ThrowSystemError(winerr::kNotSupported, windowsPath);
    std::string parent = HostParent(folder);
    if (::stat(parent.c_str(), &here) != 0) ThrowErrno(errno, FileOp::kOpenFolder, windowsPath);
    if (here.st_dev != start.st_dev) ThrowSystemError(winerr::kNotSupported, windowsPath);
    folder = parent;
  }
  return folder;
}

// A snapshot folder can hold only what root put there: a real folder (no
// link, no mount of anything else) on btrfs, root's, with no access for
// anybody else.
bool IsTrustedSnapshotFolder(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
         (info.st_mode & 077) == 0 && IsBtrfs(fd);
}

// Whether `fd` is the root of a read-only subvolume.
bool IsReadOnlySubvolume(int fd) {
  struct stat info {};
  __u64 flags = 0;
  return ::fstat(fd, &info) == 0 && info.st_ino == kSubvolumeRootInode &&
         ::ioctl(fd, BTRFS_IOC_SUBVOL_GETFLAGS, &flags) == 0 && (flags & BTRFS_SUBVOL_RDONLY) != 0;
}

// The snapshot folder at a mount point, made 0700 when missing. An existing
// entry must be a trusted folder on the mount point's own file system.
UniqueFd OpenSnapshotFolder(const std::string& mountPoint, const std::string& windowsPath) {
  const std::string folder = Below(mountPoint, LinuxSnapshots::kSnapshotFolderName);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowSnapshotError(errno, windowsPath);
  UniqueFd fd = OpenFolder(folder, O_NOFOLLOW);
  if (!fd.valid()) ThrowSnapshotError(errno == ELOOP ? ENOTDIR : errno, windowsPath);
  struct stat point {
  }, own{};
  if (::stat(mountPoint.c_str(), &point) != 0 || ::fstat(fd.get(), &own) != 0 ||
      own.st_dev != point.st_dev)
    ThrowSystemError(winerr::kNotSupported, windowsPath);
  if (!IsTrustedSnapshotFolder(fd.get())) ThrowSystemError(winerr::kAccessDenied, windowsPath);
  return fd;
}

// Holds the snapshot folder's lock: making, deleting and clearing away
// snapshots in one folder never overlap, across processes and threads.
class FolderLock {
 public:
  explicit FolderLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() { ::flock(fd_, LOCK_UN); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

bool TryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void DestroySubvolume(int parentFd, const std::string& name, const std::string& windowsPath) {
  struct btrfs_ioctl_vol_args args {};
  std::memcpy(args.name, name.data(), name.size());
  if (::ioctl(parentFd, BTRFS_IOC_SNAP_DESTROY, &args) != 0) ThrowSnapshotError(errno, windowsPath);
}

std::vector<std::string> EntryNames(int folderFd) {
  std::vector<std::string> names;
  int copy = ::dup(folderFd);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

// Deletes every snapshot in one snapshot folder that no process holds.
int RemoveLeftoversIn(const std::string& folderPath) {
  UniqueFd folder = OpenFolder(folderPath, O_NOFOLLOW);
  if (!folder.valid() || !IsTrustedSnapshotFolder(folder.get())) return 0;
  FolderLock lock(folder.get());
  int removed = 0;
  for (const std::string& name : EntryNames(folder.get())) {
    if (!IsSnapshotName(name)) continue;
    UniqueFd snapshot = OpenFolderAt(folder.get(), name);
    if (!snapshot.valid() || !IsReadOnlySubvolume(snapshot.get()) || !TryLock(snapshot.get()))
      continue;
    snapshot.Reset();
    try {
      DestroySubvolume(folder.get(), name, Below(folderPath, name));
      ++removed;
    } catch (const ZevaError&) {
    }
  }
  return removed;
}

// "a/b" for "/a/b" below the root "/" or "/r/a/b" below "/r"; "" for the root.
std::string Inside(const std::string& path, const std::string& root) {
  std::string rest = root == "/" ? path : path.substr(root.size());
  while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  return rest;
}

// Host paths of the folders strictly inside `whole` where another file
// system is mounted (kernel and memory views aside) or another subvolume
// of `subvolumeRoot`'s file system begins; this provider's own snapshots
// are not among them.
std::vector<std::string> VolumesInside(const std::string& whole, const std::string& subvolumeRoot) {
  std::set<std::string> found;
  for (const MountEntry& mount : ReadMounts())
    if (mount.point != whole && IsAtOrBelow(mount.point, whole) && !IsPseudoFileSystem(mount.type))
      found.insert(mount.point);

  UniqueFd root = OpenFolder(subvolumeRoot);
  struct btrfs_ioctl_get_subvol_rootref_args children {};
  while (root.valid()) {
    const int result = ::ioctl(root.get(), BTRFS_IOC_GET_SUBVOL_ROOTREF, &children);
    if (result != 0 && errno != EOVERFLOW) break;  // more follow after an overflow
    for (int i = 0; i < children.num_items; ++i) {
      struct btrfs_ioctl_ino_lookup_user_args lookup {};
      lookup.dirid = children.rootref[i].dirid;
      lookup.treeid = children.rootref[i].treeid;
      if (::ioctl(root.get(), BTRFS_IOC_INO_LOOKUP_USER, &lookup) != 0) continue;
      std::string folder(lookup.path);
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
      folder = folder.empty() ? subvolumeRoot : Below(subvolumeRoot, folder);
      if (BaseName(folder) == LinuxSnapshots::kSnapshotFolderName && IsSnapshotName(lookup.name))
        continue;
      const std::string where = Below(folder, lookup.name);
      if (where != whole && IsAtOrBelow(where, whole)) found.insert(where);
    }
    if (result == 0) break;
  }
  return std::vector<std::string>(found.begin(), found.end());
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

SnapshotProvider::Location LinuxSnapshots::Locate(const std::string& fullPath) {
  // The nearest part of the path that exists decides the volume; a missing
  // rest is for the run to report.
  std::string existing = ToHostPath(fullPath);
  std::string missing;
  std::optional<std::string> canonical;
  while (!(canonical = RealPath(existing))) {
    if (errno != ENOENT || existing == "/") ThrowErrno(errno, FileOp::kOpenFolder, fullPath);
    missing = missing.empty() ? BaseName(existing) : BaseName(existing) + "/" + missing;
    existing = HostParent(existing);
  }
  const std::string whole = missing.empty() ? *canonical : Below(*canonical, missing);
  if (!IsBtrfsPath(*canonical)) return Location{ToWindowsPath(whole), "", {}};

  const std::string root = SubvolumeRoot(*canonical, fullPath);
  std::string below = Inside(whole, root);
  for (char& c : below)
    if (c == '/') c = '\\';
  Location location{ToWindowsPath(root), below, {}};
  for (const std::string& folder : VolumesInside(whole, root))
    location.apart.push_back(ToWindowsPath(folder));
  return location;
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
  const std::string inside = Inside(*canonical, subvolumeRoot);
  const std::vector<MountEntry> mounts = ReadMounts();
  const MountEntry* mount = MountHolding(mounts, subvolumeRoot);
  if (mount == nullptr || mount->type != "btrfs")
    ThrowSystemError(winerr::kNotSupported, volumeRoot);

  UniqueFd source = OpenFolder(subvolumeRoot);
  if (!source.valid()) ThrowErrno(errno, FileOp::kOpenFolder, volumeRoot);
  UniqueFd folder = OpenSnapshotFolder(mount->point, volumeRoot);
  FolderLock lock(folder.get());

  const std::string name = NewGuid();
  struct btrfs_ioctl_vol_args_v2 args {};
  args.fd = source.get();
  args.flags = BTRFS_SUBVOL_RDONLY;
  std::memcpy(args.name, name.data(), name.size());
  if (::ioctl(folder.get(), BTRFS_IOC_SNAP_CREATE_V2, &args) != 0)
    ThrowSnapshotError(errno, volumeRoot);

  const std::string snapshot = Below(Below(mount->point, kSnapshotFolderName), name);
  try {
    UniqueFd held = OpenFolderAt(folder.get(), name);
    if (!held.valid()) ThrowErrno(errno, FileOp::kOpenFolder, volumeRoot);
    if (!TryLock(held.get())) ThrowErrno(errno, FileOp::kOther, volumeRoot);
    Snapshot made{snapshot,
                  "\\\\?\\" + ToWindowsPath(inside.empty() ? snapshot : Below(snapshot, inside))};
    std::lock_guard guard(mutex_);
    inUse_[snapshot] = std::move(held);
    return made;
  } catch (...) {
    {
      std::lock_guard guard(mutex_);
      inUse_.erase(snapshot);
    }
    try {
      DestroySubvolume(folder.get(), name, volumeRoot);
    } catch (...) {
    }
    throw;
  }
}

void LinuxSnapshots::Delete(const std::string& id) {
  // Only "<folder>/.zeva-snapshots/<32 hex>" where the folder path has no
  // links or dot components, the snapshot folder is a trusted one, and the
  // entry is a read-only subvolume: nothing else is ever deleted here.
  const std::string parent = HostParent(id);
  const std::string name = BaseName(id);
  const std::optional<std::string> realParent = RealPath(parent);
  if (id.empty() || id[0] != '/' || !IsSnapshotName(name) ||
      BaseName(parent) != kSnapshotFolderName || !realParent || *realParent != parent ||
      id != Below(parent, name))
    ThrowSystemError(winerr::kInvalidParameter, id);

  UniqueFd folder = OpenFolder(parent, O_NOFOLLOW);
  if (!folder.valid()) ThrowErrno(errno, FileOp::kOpenFolder, id);
  if (!IsTrustedSnapshotFolder(folder.get())) ThrowSystemError(winerr::kInvalidParameter, id);
  FolderLock lock(folder.get());

  UniqueFd snapshot = OpenFolderAt(folder.get(), name);
  if (!snapshot.valid()) ThrowErrno(errno, FileOp::kOther, id, id);
  if (!IsReadOnlySubvolume(snapshot.get())) ThrowSystemError(winerr::kInvalidParameter, id);
  snapshot.Reset();
  {
    std::lock_guard guard(mutex_);
    inUse_.erase(id);
  }
  DestroySubvolume(folder.get(), name, id);
}

int LinuxSnapshots::RemoveLeftovers() {
  int removed = 0;
  std::set<std::string> seen;
  for (const MountEntry& mount : ReadMounts()) {
    if (mount.type != "btrfs" || mount.readOnly) continue;
    const std::string folder = Below(mount.point, kSnapshotFolderName);
    if (seen.insert(folder).second) removed += RemoveLeftoversIn(folder);
  }
  return removed;
}

}  // namespace zeva::platform::linux_impl
