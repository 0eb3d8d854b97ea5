// Last-write time, free space and access lists of existing files and folders.
#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LocalFileSystem.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

struct timespec TimespecFromTicks(Ticks utc) {
  Ticks sinceEpoch = utc - kUnixEpochTicks;
  Ticks seconds = sinceEpoch / kTicksPerSecond;
  Ticks rest = sinceEpoch % kTicksPerSecond;
  if (rest < 0) {  // before 1970: the fraction still counts forward
    rest += kTicksPerSecond;
    --seconds;
  }
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

bool AclUnsupported(int err) { return err == EOPNOTSUPP || err == ENOSYS; }

// The ACL of `type` on `hostFrom` onto `hostTo`. A source on a file system
// without ACLs gives the minimal ACL of its mode, so the target does not keep
// extra entries the source never had. Returns 0 or errno.
int CopyAcl(const std::string& hostFrom, const std::string& hostTo, acl_type_t type,
            mode_t sourceMode) {
  acl_t acl = ::acl_get_file(hostFrom.c_str(), type);
  if (acl == nullptr) {
    if (!AclUnsupported(errno)) return errno;
    acl = type == ACL_TYPE_ACCESS ? ::acl_from_mode(sourceMode) : ::acl_init(0);
    if (acl == nullptr) return errno;
  }
  int result = ::acl_set_file(hostTo.c_str(), type, acl) == 0 ? 0 : errno;
  ::acl_free(acl);
  return result;
}

}  // namespace

void LocalFileSystem::SetLastWriteTime(const std::string& path, Ticks utc) {
  std::string host = ToHostPath(path);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;  // access time stays
  times[1] = TimespecFromTicks(utc);
  if (::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    ThrowErrno(errno, FileOp::kOther, path, host);
}

std::optional<int64_t> LocalFileSystem::FreeSpace(const std::string& folder) {
  std::string host = ToHostPath(folder);
  struct statvfs vfs {};
  if (::statvfs(host.c_str(), &vfs) != 0) {
    if (errno == ENOSYS) return std::nullopt;
    ThrowErrno(errno, FileOp::kOpenFolder, folder, host);
  }
  // A volume reporting no blocks at all (some FUSE and NAS mounts) does not tell.
  if (vfs.f_blocks == 0 || vfs.f_frsize == 0) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t blocks = vfs.f_bavail;
  if (blocks > kMax / vfs.f_frsize) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(blocks * vfs.f_frsize);
}

// The ACL goes first: on a volume that cannot store it the call fails before
// the target's owner or mode changed. chown clears set-id bits, so the mode
// follows the owner; with an extended ACL the mode's group bits are its mask,
// so chmod leaves the copied ACL as it is.
void LocalFileSystem::CopyAccessList(const std::string& from, const std::string& to) {
  std::string hostFrom = ToHostPath(from);
  std::string hostTo = ToHostPath(to);
  struct stat source {};
  if (::stat(hostFrom.c_str(), &source) != 0) ThrowErrno(errno, FileOp::kOther, from, hostFrom);
  struct stat target {};
  if (::stat(hostTo.c_str(), &target) != 0) ThrowErrno(errno, FileOp::kOther, to, hostTo);

  if (int err = CopyAcl(hostFrom, hostTo, ACL_TYPE_ACCESS, source.st_mode)) {
    if (AclUnsupported(err)) ThrowSystemError(winerr::kNotSupported, to);
    ThrowErrno(err, FileOp::kOther, to, hostTo);
  }
  // A folder's default ACL is what Windows calls its inheritable entries.
  if (S_ISDIR(source.st_mode) && S_ISDIR(target.st_mode)) {
    if (int err = CopyAcl(hostFrom, hostTo, ACL_TYPE_DEFAULT, source.st_mode))
      ThrowErrno(err, FileOp::kOther, to, hostTo);
  }
  if (::chown(hostTo.c_str(), source.st_uid, source.st_gid) != 0)
    ThrowErrno(errno, FileOp::kOther, to, hostTo);
  if (::chmod(hostTo.c_str(), source.st_mode & 07777) != 0)
    ThrowErrno(errno, FileOp::kOther, to, hostTo);
}

}  // namespace zeva::platform::linux_impl
