#include "Platform/linux/ObjectFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxFolders.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

constexpr const char* kMachineFolder = "/run/lock/ZevaBilgisayarYedekleme";
constexpr const char* kSessionsFolder = "/run/lock/ZevaBilgisayarYedekleme-sessions";
constexpr const char* kFallbackLeaf = "/ZevaBilgisayarYedekleme-global";
constexpr const char* kFallbackSessionsLeaf = "/ZevaBilgisayarYedekleme-sessions";
constexpr const char* kNoSession = "4294967295";

// Returns 0 or errno. An existing entry must be a real folder, never a link
// someone placed there.
int EnsureFolder(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) {
    return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;  // past the umask
  }
  if (errno != EEXIST) return errno;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Session folders are shared by the elevated window and the unprivileged tray
// of one logon: sticky and writable by everyone, like /run/lock itself.
int EnsureSharedFolder(const std::string& path) { return EnsureFolder(path, 01777); }

// Machine-wide objects guard the stores and targets of administrators'
// processes; an ordinary user must not be able to plant or hold them, as on
// Windows, where only privileged processes create Global objects.
int EnsureMachineFolder(const std::string& path) {
  return EnsureFolder(path, ::geteuid() == 0 ? 0755 : 01777);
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
  std::ifstream file("/proc/self/sessionid");
  std::string id;
  if (!(file >> id) || id == kNoSession || id.empty() ||
      id.find_first_not_of("0123456789") != std::string::npos) {
    return "session-shared";
  }
  return "session-" + id;
}

ObjectFolders::ObjectFolders(std::string machineFolder)
    : fixedMachineFolder_(std::move(machineFolder)) {}

std::string ObjectFolders::MachineFolder(bool create) const {
  if (!fixedMachineFolder_.empty()) {
    if (create) {
      if (int err = EnsureSharedFolder(fixedMachineFolder_))
        ThrowErrno(err, FileOp::kOpenFolder, ToWindowsPath(fixedMachineFolder_));
    }
    return fixedMachineFolder_;
  }
  std::string fallback = HostTempFolder() + kFallbackLeaf;
  if (!create) {
    struct stat st {};
    return ::lstat(kMachineFolder, &st) == 0 && S_ISDIR(st.st_mode) ? kMachineFolder : fallback;
  }
  if (EnsureMachineFolder(kMachineFolder) == 0) return kMachineFolder;
  if (int err = EnsureMachineFolder(fallback))
    ThrowErrno(err, FileOp::kOpenFolder, ToWindowsPath(fallback));
  return fallback;
}

std::string ObjectFolders::SessionsFolder(bool create) const {
  if (!fixedMachineFolder_.empty()) return MachineFolder(create);
  std::string fallback = HostTempFolder() + kFallbackSessionsLeaf;
  if (!create) {
    struct stat st {};
    return ::lstat(kSessionsFolder, &st) == 0 && S_ISDIR(st.st_mode) ? kSessionsFolder : fallback;
  }
  if (EnsureSharedFolder(kSessionsFolder) == 0) return kSessionsFolder;
  if (int err = EnsureSharedFolder(fallback))
    ThrowErrno(err, FileOp::kOpenFolder, ToWindowsPath(fallback));
  return fallback;
}

std::string ObjectFolders::PathOf(const ObjectName& name, bool create) const {
  if (name.global) return MachineFolder(create) + "/" + name.leaf;
  std::string folder = SessionsFolder(create) + "/" + SessionFolderName();
  if (create) {
    if (int err = EnsureSharedFolder(folder))
      ThrowErrno(err, FileOp::kOpenFolder, ToWindowsPath(folder));
  }
  return folder + "/" + name.leaf;
}

}  // namespace zeva::platform::linux_impl
