#include "Platform/linux/ObjectFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxFolders.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

// Machine objects under /run, where only root can make a folder: in the
// world-writable /run/lock another user could make ours first and so keep
// the service from ever taking a lock. Session folders stay in /run/lock,
// where each session's user can make its own.
constexpr const char* kMachineBase = "/run";
constexpr const char* kSessionBase = "/run/lock";
constexpr const char* kMachineLeaf = "ZevaBilgisayarYedekleme";
constexpr const char* kSessionPrefix = "ZevaBilgisayarYedekleme-";
constexpr const char* kUnset = "4294967295";
constexpr mode_t kFolderMode = 0755;

// A decimal id from a /proc/self file, or nothing when unset.
std::string ProcId(const char* file) {
  std::ifstream in(file);
  std::string id;
  if (!(in >> id) || id == kUnset || id.empty() ||
      id.find_first_not_of("0123456789") != std::string::npos) {
    return std::string();
  }
  return id;
}

[[noreturn]] void ThrowUntrusted(const std::string& host) {
  throw ZevaError("Kilit klasörüne güvenilmiyor: " + ToWindowsPath(host) +
                      ". Klasör gerçek bir klasör değil, sahibi beklenen kullanıcı değil ya da "
                      "başka kullanıcılar ona yazabiliyor; kullanılmadı. Klasörü silin ya da "
                      "sahibini ve izinlerini düzeltin.",
                  winerr::kAccessDenied);
}

bool OwnedByRootOrCaller(const struct stat& st) {
  return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// The base may be written by others only with the sticky bit, which keeps
// them from renaming or removing what they do not own.
bool TrustedBase(const std::string& base) {
  struct stat st {};
  return ::stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && OwnedByRootOrCaller(st) &&
         ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0);
}

// False when missing; refused unless a folder that nobody else may write,
// owned by root or the caller (the machine folder) or by root or the
// session's user (a session folder).
bool CheckExisting(const std::string& host, bool machine, uid_t owner) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    ThrowErrno(errno, FileOp::kOpenFolder, ToWindowsPath(host), host);
  }
  const bool rightOwner =
      machine ? OwnedByRootOrCaller(st) : st.st_uid == owner || st.st_uid == 0;
  if (!S_ISDIR(st.st_mode) || !rightOwner || (st.st_mode & 022) != 0) ThrowUntrusted(host);
  return true;
}

// Makes the folder with its mode set on the new folder itself (not left to
// the umask) and, for a session folder made by root, hands it to the
// session's user. Returns 0 or errno; EEXIST when another process made it.
int MakeFolder(const std::string& host, bool machine, uid_t owner) {
  if (::mkdir(host.c_str(), 0700) != 0) return errno;
  UniqueFd fd(::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return errno;
  if (!machine && ::geteuid() != owner && ::fchown(fd.get(), owner, static_cast<gid_t>(-1)) != 0)
    return errno;
  if (::fchmod(fd.get(), kFolderMode) != 0) return errno;
  return 0;
}

enum class Found { kTrusted, kMissing, kBaseUnusable };

// The folder `host` in `base`, checked, and made when missing and `create`
// is set. kBaseUnusable when the base is missing or cannot take a new folder,
// so that the caller may try its fallback.
Found EnsureTrusted(const std::string& base, const std::string& host, bool machine, bool create) {
  struct stat st {};
  if (::stat(base.c_str(), &st) != 0) return Found::kBaseUnusable;
  if (!TrustedBase(base)) ThrowUntrusted(base);
  const uid_t owner = SessionUser();
  if (CheckExisting(host, machine, owner)) return Found::kTrusted;
  if (!create) return Found::kMissing;
  int err = MakeFolder(host, machine, owner);
  if (err == 0 || err == EEXIST) {
    if (CheckExisting(host, machine, owner)) return Found::kTrusted;
    err = ENOENT;  // removed again at once
  }
  if (err == EACCES || err == EROFS || err == EPERM) return Found::kBaseUnusable;
  ThrowErrno(err, FileOp::kOpenFolder, ToWindowsPath(host), host);
}

}  // namespace

ObjectName ParseObjectName(const std::string& name) {
  ObjectName parsed;
  std::string_view rest = name;
  if (StartsWithIgnoreCase(rest, "Global\\")) {
    parsed.global = true;
    rest.remove_prefix(7);
  } else if (StartsWithIgnoreCase(rest, "Local\\")) {
    rest.remove_prefix(6);
  }
  parsed.leaf = std::string(rest);
  if (parsed.leaf.empty() || parsed.leaf == "." || parsed.leaf == ".." ||
      parsed.leaf.find_first_of("/\\") != std::string::npos) {
    ThrowSystemError(winerr::kInvalidName, name);
  }
  return parsed;
}

std::string SessionFolderName() {
  const std::string id = ProcId("/proc/self/sessionid");
  return id.empty() ? "session-shared" : "session-" + id;
}

uid_t SessionUser() {
  const std::string id = ProcId("/proc/self/loginuid");
  return id.empty() ? ::geteuid() : static_cast<uid_t>(std::stoul(id));
}

ObjectFolders::ObjectFolders(std::string base) : fixedBase_(std::move(base)) {}

std::string ObjectFolders::FolderOf(const ObjectName& name, bool create) const {
  const std::string leaf =
      name.global ? std::string(kMachineLeaf) : kSessionPrefix + SessionFolderName();
  const std::string primaryBase =
      !fixedBase_.empty() ? fixedBase_ : name.global ? kMachineBase : kSessionBase;
  const std::string primary = primaryBase + "/" + leaf;
  const Found found = EnsureTrusted(primaryBase, primary, name.global, create);
  if (found == Found::kTrusted || !fixedBase_.empty()) {
    if (found == Found::kBaseUnusable)
      ThrowErrno(EACCES, FileOp::kOpenFolder, ToWindowsPath(primary), primary);
    return primary;
  }
  const std::string fallbackBase = HostTempFolder();
  const std::string fallback = fallbackBase + "/" + leaf;
  switch (EnsureTrusted(fallbackBase, fallback, name.global, create)) {
    case Found::kTrusted:
      return fallback;
    case Found::kMissing:
      // Neither exists yet: a later open finds nothing, as it should.
      return found == Found::kMissing ? primary : fallback;
    case Found::kBaseUnusable:
      break;
  }
  ThrowErrno(EACCES, FileOp::kOpenFolder, ToWindowsPath(fallback), fallback);
}

std::string ObjectFolders::PathOf(const ObjectName& name, bool create) const {
  return FolderOf(name, create) + "/" + name.leaf;
}

}  // namespace zeva::platform::linux_impl
