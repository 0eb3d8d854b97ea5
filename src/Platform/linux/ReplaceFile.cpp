// Replace: the one-step swap of a store file with its freshly written
// successor, keeping the old content under a backup name. MoveOverKeeping:
// the same swap for a backup copy, without the durability and access
// take-over a store file needs.
//
// Durability: the replacement's data is fsynced before it is renamed over the
// old file, and the folder after the rename, so a crash leaves either the old
// or the new content under the store name, never a torn file.
#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Common/Text.h"
#include "Platform/linux/FileIo.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LocalFileSystem.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

bool AclUnsupported(int err) { return err == EOPNOTSUPP || err == ENOSYS; }

// Gives the open replacement the owner, mode and POSIX access ACL of the file
// it replaces, so permissions an administrator set survive every save.
// Returns 0 or errno. Handing the file to another owner needs privilege; a
// process without it keeps its own ownership (as ReplaceFile does when told to
// ignore merge errors), and a file system without ACLs keeps the mode alone.
int TakeOverAccess(int fd, const std::string& hostReplaced, const struct stat& old) {
  struct stat current {};
  if (::fstat(fd, &current) != 0) return errno;
  if (current.st_uid != old.st_uid || current.st_gid != old.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      if (errno != EPERM) return errno;
      if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) return errno;
    }
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return errno;

  acl_t acl = ::acl_get_file(hostReplaced.c_str(), ACL_TYPE_ACCESS);
  if (acl == nullptr) return AclUnsupported(errno) ? 0 : errno;
  int result = ::acl_set_fd(fd, acl) == 0 || AclUnsupported(errno) ? 0 : errno;
  ::acl_free(acl);
  return result;
}

// link(2) errors that mean the volume cannot give a file a second name.
bool LinksUnsupported(int err) {
  return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK;
}

}  // namespace

// Not synced: like Rename, it leaves durability to the caller, whose data is
// already flushed; a crash keeps `to` naming the old or the new content.
void LocalFileSystem::MoveOverKeeping(const std::string& from, const std::string& to,
                                      const std::string& keep) {
  const std::string hostFrom = ToHostPath(from);
  const std::string hostTo = ToHostPath(to);
  const std::string hostKeep = ToHostPath(keep);
  if (::link(hostTo.c_str(), hostKeep.c_str()) != 0) {
    const int err = errno;
    if (LinksUnsupported(err)) ThrowSystemError(winerr::kNotSupported, keep);
    if (err == EEXIST) ThrowErrno(err, FileOp::kCreateOrMove, keep, hostKeep);
    ThrowErrno(err, FileOp::kOther, to, hostTo);
  }
  if (::rename(hostFrom.c_str(), hostTo.c_str()) != 0) {
    const int err = errno;
    ::unlink(hostKeep.c_str());  // `to` still names the old content
    ThrowErrno(err, FileOp::kOther, from, hostFrom);
  }
}

void LocalFileSystem::Replace(const std::string& replaced, const std::string& replacement,
                              const std::string& backup) {
  std::string hostReplaced = ToHostPath(replaced);
  std::string hostReplacement = ToHostPath(replacement);
  std::string hostBackup = backup.empty() ? std::string() : ToHostPath(backup);

  UniqueFd fresh(::open(hostReplacement.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fresh.valid()) ThrowErrno(errno, FileOp::kOther, replacement, hostReplacement);
  struct stat old {};
  if (::stat(hostReplaced.c_str(), &old) != 0)
    ThrowErrno(errno, FileOp::kOther, replaced, hostReplaced);
  if (S_ISDIR(old.st_mode)) ThrowErrno(EISDIR, FileOp::kOther, replaced, hostReplaced);

  if (int err = TakeOverAccess(fresh.get(), hostReplaced, old)) {
    ThrowErrno(err, FileOp::kOther, replacement, hostReplacement);
  }
  if (::fsync(fresh.get()) != 0) ThrowErrno(errno, FileOp::kOther, replacement, hostReplacement);

  if (!hostBackup.empty()) {
    // A second name for the old content, then moved over the backup name in
    // one step: an older backup is never missing, the store file never is.
    std::string staging = hostBackup + "." + NewGuid() + ".tmp";
    if (::link(hostReplaced.c_str(), staging.c_str()) != 0) {
      ThrowErrno(errno, FileOp::kOther, backup, hostBackup);
    }
    if (::rename(staging.c_str(), hostBackup.c_str()) != 0) {
      int err = errno;
      ::unlink(staging.c_str());
      ThrowErrno(err, FileOp::kOther, backup, hostBackup);
    }
  }

  if (::rename(hostReplacement.c_str(), hostReplaced.c_str()) != 0) {
    ThrowErrno(errno, FileOp::kOther, replaced, hostReplaced);
  }
  std::string folder = HostParent(hostReplaced);
  if (int err = SyncFolder(folder)) ThrowErrno(err, FileOp::kOther, replaced, hostReplaced);
  if (!hostBackup.empty() && HostParent(hostBackup) != folder) {
    if (int err = SyncFolder(HostParent(hostBackup)))
      ThrowErrno(err, FileOp::kOther, backup, hostBackup);
  }
}

}  // namespace zeva::platform::linux_impl
