#pragma once

// What the maintenance steps (build, install, update, uninstall, data-folder
// hardening) need of the machine beyond the product's file layer: the
// installation's folders, copying program files in place, the process table,
// forced termination, the service registration, system files such as the
// tray's autostart entry and the launchers, access rules of the product's
// folders, and running the build tools.
//
// Paths here are host paths ("/opt/ZevaBilgisayarYedekleme"): the steps work
// on the machine's own folders, not on job paths. Failures are ZevaError
// with the system's text and, where one applies, a Windows error code.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeva::platform {

// One process of the machine, whoever runs it.
struct ProcessInfo {
  int pid = 0;
  // The executable's file name ("ZevaBilgisayarYedeklemeTray"); the first
  // word of the command line when the executable cannot be seen.
  std::string name;
  std::string executable;                  // empty when not visible
  std::optional<std::string> commandLine;  // the words joined by blanks; nothing when not visible
};

struct FolderEntry {
  std::string name;
  bool isFile = false;    // a regular file
  bool isFolder = false;
  bool isLink = false;    // a symbolic link or a mount point: never treated
  long long size = 0;     // of a regular file
};

class MaintenanceHost {
 public:
  virtual ~MaintenanceHost() = default;

  // --- The installation's places --------------------------------------
  // The machine's program files and common application data folders.
  virtual std::string ProgramFilesFolder() = 0;
  virtual std::string ProgramDataFolder() = 0;
  // Put before every system path the steps write or read (unit, polkit
  // policy, autostart and launcher folders); "/" for the machine itself.
  virtual std::string SystemRoot() = 0;
  // Whether this process has the rights of an administrator (root).
  virtual bool IsAdministrator() = 0;

  // --- Files ----------------------------------------------------------
  virtual bool IsFile(const std::string& path) = 0;      // a regular file, links not followed
  virtual bool IsFolder(const std::string& path) = 0;    // a folder, links not followed
  virtual bool PathExists(const std::string& path) = 0;  // anything, links not followed
  // Creates the folder and its missing parents (0755).
  virtual void CreateFolder(const std::string& path) = 0;
  // Writes `from`'s content over `to` in place (created when missing), mode
  // 0755 when `from` is runnable by its owner, else 0644: program files are
  // public, whatever mode their source was unpacked with. A program that is running
  // cannot be overwritten: that fails (ETXTBSY) without changing `to`.
  virtual void CopyFile(const std::string& from, const std::string& to) = 0;
  // A missing file is no error.
  virtual void DeleteFile(const std::string& path) = 0;
  virtual std::vector<FolderEntry> List(const std::string& folder) = 0;
  // A regular file of at most `maxBytes`; links, FIFOs and longer files fail.
  virtual std::string ReadSmallFile(const std::string& path, size_t maxBytes) = 0;
  // The path with every link in it resolved, as /proc shows a program's
  // path; unchanged when it does not exist.
  virtual std::string ResolvedPath(const std::string& path) = 0;
  // Whether the file could be opened for writing with nobody else writing
  // or running it right now (a missing file is free).
  virtual bool CanOpenExclusive(const std::string& path) = 0;

  // --- Processes ------------------------------------------------------
  virtual std::vector<ProcessInfo> Processes() = 0;
  // Ends the process at once; a process that is already gone is no error.
  virtual void Terminate(int pid) = 0;
  // The process id of the running service `name`; 0 when it does not run.
  virtual int ServiceProcessId(const std::string& name) = 0;
  // Starts `program` on its own, detached from this process; does not wait.
  virtual void StartDetached(const std::string& program) = 0;

  // --- Service registration --------------------------------------------
  virtual bool ServiceRegistered(const std::string& name) = 0;
  // Registers the service `name` described by `definition` (a systemd unit)
  // for start at boot.
  virtual void RegisterService(const std::string& name, const std::string& definition) = 0;
  // Removes the registration; the service must be stopped.
  virtual void DeleteService(const std::string& name) = 0;

  // --- System files (below SystemRoot) ---------------------------------
  // `relativePath` below SystemRoot ("etc/xdg/autostart/x.desktop"): created
  // or replaced in one step, its folders made when missing, mode 0644.
  virtual void WriteSystemFile(const std::string& relativePath, const std::string& content) = 0;
  virtual void CopySystemFile(const std::string& from, const std::string& relativePath) = 0;
  virtual bool SystemFileExists(const std::string& relativePath) = 0;
  virtual void DeleteSystemFile(const std::string& relativePath) = 0;

  // --- Access rules -----------------------------------------------------
  // Protected list: root and the administrators full, inherited by what is
  // made inside; nobody else. The folder must exist. Owner root.
  virtual void RestrictFolder(const std::string& folder) = 0;
  // The same list without inheritance on a file, opened without following a
  // link; the owner is kept.
  virtual void RestrictFile(const std::string& file) = 0;
  // The public tray folder: first its inherited and extra rules dropped
  // (owner root), then root and the administrators full and every other
  // local user read and list, all inherited by what is made inside.
  virtual void RemoveInheritedRules(const std::string& folder) = 0;
  virtual void GrantPublicReadRules(const std::string& folder) = 0;

  // --- Runtime and build tools ------------------------------------------
  // The shared libraries `program` needs that the dynamic loader does not
  // find; empty when all resolve.
  virtual std::vector<std::string> MissingLibraries(const std::string& program) = 0;
  // Whether the command `name` is on the PATH.
  virtual bool HasCommand(const std::string& name) = 0;
  // Runs `argv` (argv[0] looked up in the PATH) in `folder` with standard
  // input from /dev/null, hands every line of its standard output and error
  // to `line` as they come, and returns its exit code (-1 when it could not
  // start or was killed).
  virtual int Run(const std::vector<std::string>& argv, const std::string& folder,
                  const std::function<void(const std::string&)>& line) = 0;
};

// The machine's host, unless a test installed another.
MaintenanceHost& CurrentMaintenanceHost();
// Implemented by the platform that is built in.
MaintenanceHost& DefaultMaintenanceHost();

// Tests: make `host` current until the scope ends.
class MaintenanceHostScope {
 public:
  explicit MaintenanceHostScope(MaintenanceHost& host);
  ~MaintenanceHostScope();
  MaintenanceHostScope(const MaintenanceHostScope&) = delete;
  MaintenanceHostScope& operator=(const MaintenanceHostScope&) = delete;

 private:
  MaintenanceHost* previous_;
};

}  // namespace zeva::platform
