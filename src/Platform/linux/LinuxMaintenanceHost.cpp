// The maintenance steps' machine on Linux: files and system files below
// ZEVA_SYSTEM_ROOT, the process table of /proc, the service registered as a
// systemd unit file (enabled through systemctl where systemd runs the
// machine; elsewhere the unit file is the registration and the pid-file
// manager starts its program), and the build tools.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

#include "Common/Error.h"
#include "Platform/MaintenanceHost.h"
#include "Platform/Platform.h"
#include "Platform/linux/AccessRules.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxFolders.h"
#include "Platform/linux/LinuxServiceControl.h"
#include "Platform/linux/ProcessTable.h"
#include "Platform/linux/ServiceCommands.h"
#include "Platform/linux/ServicePidFile.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/SystemRoot.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

// Passes the path as both paths of the error, so the message names the file that failed.
[[noreturn]] void Fail(int err, const std::string& path, FileOp op = FileOp::kOther) {
  ThrowErrno(err, op, path, path);
}

// Loops because write may accept fewer bytes than asked, and a write interrupted by a signal is
// retried.
void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(errno, path);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// A relative path of plain names: no leading slash, no "." or "..".
void RequirePlainRelative(const std::string& relative) {
  // Example: "systemd/system/a.service" passes, while "/etc/x", "a//b" (an empty part) and "../x"
  // throw kInvalidName. This keeps every system file below the system root.
  if (relative.empty() || relative[0] == '/') ThrowSystemError(winerr::kInvalidName, relative);
  std::istringstream parts(relative);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == "." || part == "..") ThrowSystemError(winerr::kInvalidName, relative);
  }
}

// Cuts at the last slash, so "/etc/systemd/system/a.service" gives "/etc/systemd/system". A path
// without a slash comes back whole.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Only with no system-root prefix do the unit files land where the running systemd reads them.
// Under a prefix the files alone are the registration.
bool SystemdOwnsRoot() { return SystemRootPrefix().empty() && SystemdRunsMachine(); }

// Throws when systemctl exits non-zero, naming the subcommand (the first word) and the service.
void Systemctl(const std::vector<std::string>& words, const std::string& what) {
  std::vector<std::string> command = {"systemctl"};
  command.insert(command.end(), words.begin(), words.end());
  if (RunCommand(command).exitCode != 0)
    throw ZevaError("systemctl " + words.front() + " başarısız oldu: " + what);
}

class LinuxMaintenanceHost : public MaintenanceHost {
 public:
  std::string ProgramFilesFolder() override { return ToHostPath(folders_.ProgramFiles()); }
  std::string ProgramDataFolder() override { return ToHostPath(folders_.CommonAppData()); }
  // An empty prefix means the real root, "/".
  std::string SystemRoot() override {
    std::string prefix = SystemRootPrefix();
    return prefix.empty() ? "/" : prefix;
  }
  bool IsAdministrator() override { return ::geteuid() == 0; }

  // lstat does not follow links, so a symlink to a file or folder counts as neither here.
  // PathExists is still true for it, even when the link is dangling.
  bool IsFile(const std::string& path) override {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }
  bool IsFolder(const std::string& path) override {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  bool PathExists(const std::string& path) override {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  }

  // create_directories succeeds on an existing folder. The check after it catches a file or
  // symlink already standing at the path.
  void CreateFolder(const std::string& path) override {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) Fail(error.value(), path, FileOp::kCreateOrMove);
    if (!IsFolder(path)) ThrowSystemError(winerr::kAlreadyExists, path);
  }

  // In place, as a copy over an existing file does on Windows: a running
  // program's file refuses the open for writing (ETXTBSY) before anything
  // is truncated.
  void CopyFile(const std::string& from, const std::string& to) override {
    // O_NOFOLLOW refuses a source that is a symlink. Only regular files are copied, and anything
    // else is access-denied.
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) Fail(errno, from);
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) Fail(errno, from);
    if (!S_ISREG(info.st_mode)) ThrowSystemError(winerr::kAccessDenied, from);
    // Program files are for everyone to read and run, whatever mode the
    // unpacked or staged source happened to have (Setup unpacks 0600/0700).
    const mode_t mode = (info.st_mode & S_IXUSR) != 0 ? 0755 : 0644;
    // The open mode applies only to a newly created file and is filtered by the umask, so the
    // fchmod below sets the mode in every case. An existing target keeps its inode and is
    // truncated in place.
    UniqueFd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!target.valid()) Fail(errno, to);
    char buffer[1 << 16];
    for (;;) {
      ssize_t n = ::read(source.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(errno, from);
      if (n == 0) break;
      WriteAll(target.get(), buffer, static_cast<size_t>(n), to);
    }
    if (::fchmod(target.get(), mode) != 0) Fail(errno, to);
    // The data is synced and the close result checked, so a write error the kernel reports late
    // still fails the copy.
    if (::fsync(target.get()) != 0) Fail(errno, to);
    if (int err = target.Close()) Fail(err, to);
  }

  // A file that is already missing counts as deleted.
  void DeleteFile(const std::string& path) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail(errno, path);
  }

  std::vector<FolderEntry> List(const std::string& folder) override {
    // The folder is opened once and each name is then inspected through this descriptor, so all
    // entries come from the same folder.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) Fail(errno, folder, FileOp::kOpenFolder);
    struct stat folderInfo {};
    if (::fstat(fd.get(), &folderInfo) != 0) Fail(errno, folder);
    // The listing works on a duplicate because closedir closes its descriptor, while UniqueFd
    // closes the original.
    DIR* dir = ::fdopendir(::dup(fd.get()));
    if (dir == nullptr) Fail(errno, folder, FileOp::kOpenFolder);
    std::vector<FolderEntry> entries;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat info {};
      // A name that vanished between readdir and fstatat is skipped rather than failing the
      // listing.
      if (::fstatat(fd.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      FolderEntry item;
      item.name = name;
      // A folder on another device (a mount point) is flagged as a link like a symlink, so it is
      // neither a file nor a folder to descend into.
      item.isLink = S_ISLNK(info.st_mode) ||
                    (S_ISDIR(info.st_mode) && info.st_dev != folderInfo.st_dev);
      item.isFile = !item.isLink && S_ISREG(info.st_mode);
      item.isFolder = !item.isLink && S_ISDIR(info.st_mode);
      item.size = item.isFile ? static_cast<long long>(info.st_size) : 0;
      entries.push_back(std::move(item));
    }
    ::closedir(dir);
    return entries;
  }

  std::string ReadSmallFile(const std::string& path, size_t maxBytes) override {
    // O_NONBLOCK keeps an open of a FIFO from waiting for a writer, and such a file is then
    // refused as not regular.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) Fail(errno, path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) Fail(errno, path);
    if (!S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > maxBytes)
      ThrowSystemError(winerr::kCantAccessFile, path);
    std::string content;
    char buffer[8192];
    for (;;) {
      ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(errno, path);
      if (n == 0) break;
      content.append(buffer, static_cast<size_t>(n));
      // The size is checked again while reading, because the file can grow after fstat.
      if (content.size() > maxBytes) ThrowSystemError(winerr::kCantAccessFile, path);
    }
    return content;
  }

  // realpath allocates the result when given null, hence the free. On any failure, such as a
  // missing component, the path comes back unchanged.
  std::string ResolvedPath(const std::string& path) override {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string result = resolved;
    std::free(resolved);
    return result;
  }

  // A running program's file cannot be opened for writing (ETXTBSY); a file
  // some process holds under an exclusive flock is busy as well.
  bool CanOpenExclusive(const std::string& path) override {
    // A missing file counts as free. Any other open failure, ETXTBSY included, means busy. The
    // test lock is released when fd closes.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return errno == ENOENT;
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
  }

  std::vector<ProcessInfo> Processes() override { return ListProcesses(); }
  void Terminate(int pid) override { KillProcess(pid); }

  int ServiceProcessId(const std::string& name) override {
    if (SystemdRunsMachine()) {
      CommandResult show = RunCommand({"systemctl", "show", "-p", "MainPID", "--value", "--",
                                       name + ".service"});
      // atoi yields 0 for unparsable output, and systemd reports 0 for a stopped unit. Either way
      // the pid file is consulted next.
      int pid = show.exitCode == 0 ? std::atoi(show.out.c_str()) : 0;
      if (pid > 0) return pid;
    }
    std::optional<PidFileState> live = ReadLivePidFile(ServicePidFilePath(name));
    // A pid file whose process lives but whose state says stopped still gives 0.
    return live && live->state != ServiceState::kStopped ? live->pid : 0;
  }

  void StartDetached(const std::string& program) override {
    // A non-positive pid from the launcher is reported as file not found.
    if (SpawnDetached({program}) <= 0) ThrowSystemError(winerr::kFileNotFound, program);
  }

  bool ServiceRegistered(const std::string& name) override {
    // The unit file is checked first. Only a systemd owning the root is then asked about units
    // installed elsewhere, and a recognised load and active state counts as registered.
    if (SystemFileExists(ServiceUnitRelativePath(name))) return true;
    if (!SystemdOwnsRoot()) return false;
    CommandResult show = RunCommand({"systemctl", "show", "-p", "LoadState", "-p", "ActiveState",
                                     "--", name + ".service"});
    return show.exitCode == 0 && StateFromSystemdShow(show.out).has_value();
  }

  void RegisterService(const std::string& name, const std::string& definition) override {
    // The unit file is written before daemon-reload so systemd reads it, and the reload runs
    // before enable so the new unit is known.
    WriteSystemFile(ServiceUnitRelativePath(name), definition);
    if (!SystemdOwnsRoot()) return;
    Systemctl({"daemon-reload"}, name);
    Systemctl({"enable", "--", name + ".service"}, name);
  }

  void DeleteService(const std::string& name) override {
    // Disable runs while the unit file still exists. The reload afterwards makes systemd drop the
    // deleted unit.
    if (SystemdOwnsRoot()) Systemctl({"disable", "--", name + ".service"}, name);
    DeleteSystemFile(ServiceUnitRelativePath(name));
    if (SystemdOwnsRoot()) Systemctl({"daemon-reload"}, name);
  }

  // A new file beside the old one, then one rename: readers see the old or
  // the new entry, never half of one.
  void WriteSystemFile(const std::string& relativePath, const std::string& content) override {
    RequirePlainRelative(relativePath);
    const std::string path = SystemPath(relativePath);
    CreateFolder(FolderOf(path));
    const std::string temp = path + ".zeva-new";
    ::unlink(temp.c_str());
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) Fail(errno, temp, FileOp::kCreateNew);
    WriteAll(fd.get(), content.data(), content.size(), temp);
    if (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0) {
      int err = errno;
      ::unlink(temp.c_str());
      Fail(err, temp);
    }
    // The file is closed before the rename, so the final name never points at a file still open
    // for writing.
    fd.Reset();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      int err = errno;
      ::unlink(temp.c_str());
      Fail(err, path, FileOp::kCreateOrMove);
    }
  }

  void CopySystemFile(const std::string& from, const std::string& relativePath) override {
    // The source is capped at 16 MiB (16 << 20 bytes). A larger or non-regular file fails with
    // kCantAccessFile.
    WriteSystemFile(relativePath, ReadSmallFile(from, 16 << 20));
  }

  bool SystemFileExists(const std::string& relativePath) override {
    RequirePlainRelative(relativePath);
    return PathExists(SystemPath(relativePath));
  }

  void DeleteSystemFile(const std::string& relativePath) override {
    RequirePlainRelative(relativePath);
    DeleteFile(SystemPath(relativePath));
  }

  void RestrictFolder(const std::string& folder) override {
    // Goes through the product's file layer, which takes the Windows form of the path.
    Env::Default().Files().RestrictToAdministrators(ToWindowsPath(folder));
  }
  void RestrictFile(const std::string& file) override { RestrictFileToAdministrators(file); }
  void RemoveInheritedRules(const std::string& folder) override {
    linux_impl::RemoveInheritedRules(folder);
  }
  void GrantPublicReadRules(const std::string& folder) override {
    linux_impl::GrantPublicReadRules(folder);
  }

  // The loader's own answer: ldd lists each needed library and "not found"
  // for the ones it cannot resolve.
  std::vector<std::string> MissingLibraries(const std::string& program) override {
    // The exit code is ignored. Any output line containing "not found" adds its first word, for
    // example "libfoo.so.1" from "libfoo.so.1 => not found".
    CommandResult listed = RunCommand({"ldd", program});
    std::vector<std::string> missing;
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("not found") == std::string::npos) continue;
      std::istringstream words(line);
      std::string library;
      words >> library;
      if (!library.empty()) missing.push_back(library);
    }
    return missing;
  }

  bool HasCommand(const std::string& name) override {
    const char* path = std::getenv("PATH");
    // With PATH unset, /usr/bin and /bin are searched. Empty entries are skipped rather than taken
    // as the current folder.
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      if (folder.empty()) continue;
      const std::string candidate = folder + "/" + name;
      struct stat info {};
      // stat follows links, so a symlinked command counts when its target is a regular file
      // executable by this process.
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return true;
    }
    return false;
  }

  int Run(const std::vector<std::string>& argv, const std::string& folder,
          const std::function<void(const std::string&)>& line) override {
    // argv runs in folder, and each output line is handed to the callback.
    return RunWithLines(argv, folder, line);
  }

 private:
  LinuxFolders folders_;
};

}  // namespace
}  // namespace zeva::platform::linux_impl

namespace zeva::platform {

// One function-local instance, built on first use and shared by every caller.
MaintenanceHost& DefaultMaintenanceHost() {
  static linux_impl::LinuxMaintenanceHost host;
  return host;
}

}  // namespace zeva::platform
