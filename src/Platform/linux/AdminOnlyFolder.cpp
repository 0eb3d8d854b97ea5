// The administrators-only access list of a folder: LocalSystem is root,
// Administrators are root and the administrators' group.

#include <acl/libacl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LocalFileSystem.h"
#include "Platform/linux/SystemErrors.h"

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
      if (err == EOPNOTSUPP || err == ENOSYS) ThrowSystemError(winerr::kNotSupported, folder);
      ThrowErrno(err, FileOp::kOther, folder, host);
    }
  }
}

}  // namespace zeva::platform::linux_impl
