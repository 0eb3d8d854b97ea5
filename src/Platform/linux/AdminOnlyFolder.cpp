// Access lists the product gives its own folders: administrators only
// (LocalSystem is root, Administrators are root and the administrators'
// group) for the data folder, read for everyone for the tray's public folder.
// Modes are set explicitly on the open folder or file, never left to the
// process's umask.

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "Platform/linux/AccessRules.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LocalFileSystem.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

// The group whose members administer the machine ("sudo" on Debian).
constexpr const char* kAdministratorsGroup = "sudo";

std::optional<gid_t> AdministratorsGroup() {
  struct group entry {};
  struct group* found = nullptr;
  char buffer[4096];
  if (::getgrnam_r(kAdministratorsGroup, &entry, buffer, sizeof buffer, &found) != 0 ||
      found == nullptr)
    return std::nullopt;
  return found->gr_gid;
}

// Owner root with full control, the administrators' group with full control
// when there is one, nobody else; the owning group gets nothing so that the
// list holds exactly these two entries whatever group owns a new file.
std::string AclText(const std::optional<gid_t>& admins) {
  std::string text = "u::rwx,g::---,o::---";
  if (admins) text += ",g:" + std::to_string(*admins) + ":rwx,m::rwx";
  return text;
}

bool AclUnsupported(int err) { return err == EOPNOTSUPP || err == ENOSYS; }

int SetAcl(const std::string& host, acl_type_t type, const std::string& text) {
  acl_t acl = ::acl_from_text(text.c_str());
  if (acl == nullptr) return errno;
  int result = ::acl_set_file(host.c_str(), type, acl) == 0 ? 0 : errno;
  ::acl_free(acl);
  return result;
}

}  // namespace

// The default ACL is what Windows calls container and object inheritance;
// replacing both lists whole drops whatever the folder had inherited from its
// parent (a protected list).
void LocalFileSystem::RestrictToAdministrators(const std::string& folder) {
  const std::string host = ToHostPath(folder);
  struct stat info {};
  if (::lstat(host.c_str(), &info) != 0) ThrowErrno(errno, FileOp::kOpenFolder, folder, host);
  if (!S_ISDIR(info.st_mode)) ThrowSystemError(winerr::kAccessDenied, folder);

  const std::optional<gid_t> admins = AdministratorsGroup();
  if (::chown(host.c_str(), 0, 0) != 0) ThrowErrno(errno, FileOp::kOther, folder, host);
  if (::chmod(host.c_str(), admins ? 0770 : 0700) != 0)
    ThrowErrno(errno, FileOp::kOther, folder, host);
  const std::string text = AclText(admins);
  for (acl_type_t type : {ACL_TYPE_ACCESS, ACL_TYPE_DEFAULT}) {
    if (int err = SetAcl(host, type, text)) {
      if (AclUnsupported(err)) ThrowSystemError(winerr::kNotSupported, folder);
      ThrowErrno(err, FileOp::kOther, folder, host);
    }
  }
}

namespace {

// The Windows form of the folder holding `folder`, or empty for a root.
std::string WindowsParent(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  const size_t cut = folder.find_last_of("\\/");
  return cut == std::string::npos || cut == 0 ? std::string() : folder.substr(0, cut);
}

}  // namespace

// Made 0700 by mkdir (the umask can only take bits away) and given the list
// through its descriptor before anything is put in it; the default list makes
// everything created below inherit it, so new files and folders there never
// depend on a creator's umask. Where the file system keeps no ACLs the folder
// stays 0700 for its owner, and its contents are unreachable to others.
void LocalFileSystem::CreateAdminOnlyDirectory(const std::string& folder) {
  const std::string host = ToHostPath(folder);
  struct stat info {};
  if (::lstat(host.c_str(), &info) == 0) return;
  int made = ::mkdir(host.c_str(), 0700);
  if (made != 0 && errno == ENOENT) {
    if (const std::string parent = WindowsParent(folder); !parent.empty()) {
      CreateDirectories(parent);
      made = ::mkdir(host.c_str(), 0700);
    }
  }
  if (made != 0) {
    if (errno == EEXIST) return;  // made by another process a moment ago
    ThrowErrno(errno, FileOp::kCreateOrMove, folder, host);
  }
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) ThrowErrno(errno, FileOp::kOpenFolder, folder, host);
  if (::fstat(fd.get(), &info) != 0) ThrowErrno(errno, FileOp::kOpenFolder, folder, host);
  if (info.st_uid != ::geteuid()) ThrowSystemError(winerr::kAccessDenied, folder);
  // A setgid parent would hand the folder its group; root's own folder gets root's.
  if (::geteuid() == 0 && ::fchown(fd.get(), 0, 0) != 0)
    ThrowErrno(errno, FileOp::kOther, folder, host);
  if (::fchmod(fd.get(), 0700) != 0) ThrowErrno(errno, FileOp::kOther, folder, host);

  const std::string text = AclText(AdministratorsGroup());
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd.get());
  for (acl_type_t type : {ACL_TYPE_ACCESS, ACL_TYPE_DEFAULT}) {
    if (int err = SetAcl(byDescriptor, type, text)) {
      if (AclUnsupported(err)) return;
      ThrowErrno(err, FileOp::kOther, folder, host);
    }
  }
}

void LocalFileSystem::ShareForReading(const std::string& path) {
  const std::string host = ToHostPath(path);
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) ThrowErrno(errno, FileOp::kOther, path, host);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) ThrowErrno(errno, FileOp::kOther, path, host);
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
    ThrowSystemError(winerr::kCantAccessFile, path);
  if (::fchmod(fd.get(), S_ISDIR(info.st_mode) ? 0755 : 0644) != 0)
    ThrowErrno(errno, FileOp::kOther, path, host);
}

namespace {

// The object at `host` opened without following a link: a folder when
// `folder`, else a regular file; anything else is refused.
UniqueFd OpenTreated(const std::string& host, bool folder) {
  int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0);
  UniqueFd fd(::open(host.c_str(), flags));
  if (!fd.valid()) {
    if (errno == ELOOP || errno == ENOTDIR) ThrowSystemError(winerr::kAccessDenied, host);
    ThrowErrno(errno, folder ? FileOp::kOpenFolder : FileOp::kOther, host, host);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) ThrowErrno(errno, FileOp::kOther, host, host);
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
    ThrowSystemError(winerr::kAccessDenied, host);
  return fd;
}

void SetAclsByDescriptor(const UniqueFd& fd, const std::string& host, const std::string& text,
                         bool withDefault) {
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd.get());
  if (int err = SetAcl(byDescriptor, ACL_TYPE_ACCESS, text)) {
    if (AclUnsupported(err)) ThrowSystemError(winerr::kNotSupported, host);
    ThrowErrno(err, FileOp::kOther, host, host);
  }
  if (!withDefault) return;
  if (int err = SetAcl(byDescriptor, ACL_TYPE_DEFAULT, text)) {
    if (AclUnsupported(err)) ThrowSystemError(winerr::kNotSupported, host);
    ThrowErrno(err, FileOp::kOther, host, host);
  }
}

}  // namespace

void RestrictFileToAdministrators(const std::string& hostFile) {
  UniqueFd fd = OpenTreated(hostFile, false);
  const std::optional<gid_t> admins = AdministratorsGroup();
  if (::fchmod(fd.get(), admins ? 0770 : 0700) != 0)
    ThrowErrno(errno, FileOp::kOther, hostFile, hostFile);
  SetAclsByDescriptor(fd, hostFile, AclText(admins), false);
}

void RemoveInheritedRules(const std::string& hostFolder) {
  UniqueFd fd = OpenTreated(hostFolder, true);
  if (::fchown(fd.get(), 0, 0) != 0) ThrowErrno(errno, FileOp::kOther, hostFolder, hostFolder);
  if (::fchmod(fd.get(), 0700) != 0) ThrowErrno(errno, FileOp::kOther, hostFolder, hostFolder);
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd.get());
  if (::acl_delete_def_file(byDescriptor.c_str()) != 0 && !AclUnsupported(errno))
    ThrowErrno(errno, FileOp::kOther, hostFolder, hostFolder);
  if (int err = SetAcl(byDescriptor, ACL_TYPE_ACCESS, "u::rwx,g::---,o::---");
      err != 0 && !AclUnsupported(err))
    ThrowErrno(err, FileOp::kOther, hostFolder, hostFolder);
}

void GrantPublicReadRules(const std::string& hostFolder) {
  UniqueFd fd = OpenTreated(hostFolder, true);
  if (::fchmod(fd.get(), 0755) != 0) ThrowErrno(errno, FileOp::kOther, hostFolder, hostFolder);
  const std::optional<gid_t> admins = AdministratorsGroup();
  std::string text = "u::rwx,g::r-x,o::r-x";
  if (admins) text += ",g:" + std::to_string(*admins) + ":rwx,m::rwx";
  try {
    SetAclsByDescriptor(fd, hostFolder, text, true);
  } catch (const ZevaError& error) {
    // Without ACLs the mode alone says the same for root and other users.
    if (error.code() != winerr::kNotSupported) throw;
  }
}

}  // namespace zeva::platform::linux_impl
