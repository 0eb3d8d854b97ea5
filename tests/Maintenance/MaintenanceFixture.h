/*
 * Builds a throw-away installation for the maintenance step tests, plus the helpers they share.
 * Installation owns a temp root and points three environment values at folders inside it through
 * ScopedEnvironment. It fills a product tree there and makes ScopedHost the maintenance host for
 * its lifetime. Its destructor stops the service, kills every process whose program lies under the
 * root, and deletes the root. ScopedHost forwards to the real host but filters the process table
 * to that root, and lets a test override the administrator answer and hide commands. Process
 * starts and reaps a helper program, and RecordingOutput collects what a step prints so tests can
 * check it.
 */
#pragma once

// A throw-away installation for the maintenance steps: a product tree with
// dist/, and the folders ProgramFiles, ProgramData and the system root, all
// in one temp folder, with the environment values pointing there for the
// test's life. The service is the real pid-file service: the real
// ZevaBilgisayarYedekleme runs with "--service" from the program folder.
// The other programs of dist are copies of sleep(1), so that tests can run
// them as the tray agent, a console command or a window.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Maintenance/Steps.h"
#include "Platform/MaintenanceHost.h"
#include "Platform/Platform.h"

namespace zeva::maintenance::testing {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the bytes come back unchanged, with no newline
// translation.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Creates any missing parent folders first, then replaces whatever the file held before.
inline void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string SleepProgram() { return "/bin/sleep"; }

// Lines a step printed, warnings marked with "! ".
class RecordingOutput : public StepOutput {
 public:
  void Progress(const std::string& line) override { lines.push_back(line); }
  // Warnings go into the same list as progress lines, marked with "! ", so a test can check both
  // their order and their kind in one place.
  void Warning(const std::string& line) override { lines.push_back("! " + line); }
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // This is a prefix test, because rfind starting at position 0 can only match at the start: "abc"
  // matches "abcdef" but not "xabc".
  bool HasStarting(const std::string& start) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }
  // Ends every line with a newline; InstallOrFail attaches this text to a failure message.
  std::string All() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  std::vector<std::string> lines;
};

// A program started by the test, killed and reaped at the end.
class Process {
 public:
  // In the child, argv points into words, which is not changed before execv, so the pointers stay
  // valid; argv[0] is the program path itself. If execv fails, the child leaves through
  // _exit(127), so it runs none of the exit handlers and flushes none of the buffered output it
  // inherited. The parent then polls up to 200 times at 10 ms, about two seconds, and carries on
  // even if the image never changed.
  Process(const std::string& program, const std::vector<std::string>& args) {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      std::vector<std::string> words = {program};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    // Until exec replaced the forked copy, /proc shows the test's own image.
    for (int i = 0; i < 200 && ExecutableOf(pid_) != program; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sends SIGKILL and then waits, so no zombie is left behind; if Ended already reaped the
  // process, Reap does nothing.
  ~Process() {
    ::kill(pid_, SIGKILL);
    Reap();
  }
  int pid() const { return pid_; }
  // True once the process has ended (reaped here).
  bool Ended() {
    if (reaped_) return true;
    int status = 0;
    // WNOHANG returns at once; only a return value equal to pid_ means the process ended, while 0
    // means it is still running.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }
  // Reads the /proc/<pid>/exe link and returns an empty string when the process is gone or the
  // link can't be read. A comparison against a real path then fails instead of throwing.
  static std::string ExecutableOf(int pid) {
    std::error_code error;
    fs::path target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : target.string();
  }

 private:
  // A blocking wait; reaped_ keeps the destructor and Ended from waiting on the same pid twice.
  void Reap() {
    if (reaped_) return;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
  }
  int pid_ = -1;
  bool reaped_ = false;
};

// The real host with the process table narrowed to processes whose program
// lies below `root`: programs of other tests running at the same time (a
// management window, a tray agent) are not this installation's business.
class ScopedHost : public platform::MaintenanceHost {
 public:
  // real_ binds to the default host, which must outlive this object; only the process table and
  // the two test switches differ from it.
  explicit ScopedHost(std::string root)
      : real_(platform::DefaultMaintenanceHost()), root_(std::move(root)) {}

  std::string ProgramFilesFolder() override { return real_.ProgramFilesFolder(); }
  std::string ProgramDataFolder() override { return real_.ProgramDataFolder(); }
  std::string SystemRoot() override { return real_.SystemRoot(); }
  // An administrator value set by the test wins; otherwise the real check answers.
  bool IsAdministrator() override { return administrator.value_or(real_.IsAdministrator()); }
  bool IsFile(const std::string& p) override { return real_.IsFile(p); }
  bool IsFolder(const std::string& p) override { return real_.IsFolder(p); }
  bool PathExists(const std::string& p) override { return real_.PathExists(p); }
  void CreateFolder(const std::string& p) override { real_.CreateFolder(p); }
  void CopyFile(const std::string& f, const std::string& t) override { real_.CopyFile(f, t); }
  void DeleteFile(const std::string& p) override { real_.DeleteFile(p); }
  std::vector<platform::FolderEntry> List(const std::string& f) override { return real_.List(f); }
  std::string ReadSmallFile(const std::string& p, size_t m) override { return real_.ReadSmallFile(p, m); }
  bool CanOpenExclusive(const std::string& p) override { return real_.CanOpenExclusive(p); }
  // The prefix includes a trailing slash: with root "/tmp/zeva-maintenance-ab12",
  // "/tmp/zeva-maintenance-ab12/ProgramFiles/x" is kept but "/tmp/zeva-maintenance-ab12cd/x" from
  // another test's root is not.
  std::vector<platform::ProcessInfo> Processes() override {
    std::vector<platform::ProcessInfo> mine;
    for (platform::ProcessInfo& process : real_.Processes()) {
      if (process.executable.rfind(root_ + "/", 0) == 0) mine.push_back(std::move(process));
    }
    return mine;
  }
  void Terminate(int pid) override { real_.Terminate(pid); }
  int ServiceProcessId(const std::string& n) override { return real_.ServiceProcessId(n); }
  void StartDetached(const std::string& p) override { real_.StartDetached(p); }
  bool ServiceRegistered(const std::string& n) override { return real_.ServiceRegistered(n); }
  void RegisterService(const std::string& n, const std::string& d) override { real_.RegisterService(n, d); }
  void DeleteService(const std::string& n) override { real_.DeleteService(n); }
  void WriteSystemFile(const std::string& r, const std::string& c) override { real_.WriteSystemFile(r, c); }
  void CopySystemFile(const std::string& f, const std::string& r) override { real_.CopySystemFile(f, r); }
  bool SystemFileExists(const std::string& r) override { return real_.SystemFileExists(r); }
  void DeleteSystemFile(const std::string& r) override { real_.DeleteSystemFile(r); }
  void RestrictFolder(const std::string& f) override { real_.RestrictFolder(f); }
  void RestrictFile(const std::string& f) override { real_.RestrictFile(f); }
  void RemoveInheritedRules(const std::string& f) override { real_.RemoveInheritedRules(f); }
  void GrantPublicReadRules(const std::string& f) override { real_.GrantPublicReadRules(f); }
  std::vector<std::string> MissingLibraries(const std::string& p) override {
    return real_.MissingLibraries(p);
  }
  // A name listed in withoutCommands reports false without asking the real host; every other name
  // falls through to it.
  bool HasCommand(const std::string& n) override {
    return std::find(withoutCommands.begin(), withoutCommands.end(), n) == withoutCommands.end() &&
           real_.HasCommand(n);
  }
  int Run(const std::vector<std::string>& a, const std::string& f,
          const std::function<void(const std::string&)>& l) override {
    return real_.Run(a, f, l);
  }

  std::optional<bool> administrator;     // answers instead of the real test
  std::vector<std::string> withoutCommands;  // commands the machine lacks

 private:
  platform::MaintenanceHost& real_;
  std::string root_;
};

// Sets a variable for the object's lifetime. On destruction it restores the earlier value, or
// removes the variable if none was set. name_ keeps the pointer, not a copy, so the name must
// outlive the object; Installation passes string literals.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (previous_) ::setenv(name_, previous_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class Installation {
 public:
  // Members are built in declaration order, not in initializer-list order. root_ comes first, then
  // the three environment values, then tree and dist, which read root_, then host, and last
  // hostScope_, which makes host current. Reordering the declarations would read root_ before it
  // is set.
  Installation()
      : root_(MakeRoot()),
        programFiles_("ProgramFiles", root_ + "/ProgramFiles"),
        programData_("ProgramData", root_ + "/ProgramData"),
        systemRoot_("ZEVA_SYSTEM_ROOT", root_ + "/system"),
        host(root_),
        hostScope_(host) {
    // These are the folders the three environment values point to.
    fs::create_directories(root_ + "/ProgramFiles");
    fs::create_directories(root_ + "/ProgramData");
    fs::create_directories(root_ + "/system");
    // The unit file, the policy and the icon go into tree at the same relative paths they have in
    // the source tree.
    const std::string source = ZEVA_SOURCE_DIR;
    for (const char* file : {"scripts/systemd/ZevaBilgisayarYedekleme.service",
                             "packaging/polkit/tr.com.zevabilgisayar.yedekleme.policy",
                             "assets/ZevaBilgisayarYedekleme.png"}) {
      fs::create_directories(fs::path(tree + "/" + file).parent_path());
      fs::copy_file(source + "/" + file, tree + "/" + file);
    }
    fs::create_directories(dist + "/HyperV");
    // copy_file throws if the target already exists, so each copy here relies on the fresh, empty
    // root.
    fs::copy_file(std::string(ZEVA_BIN_DIR) + "/ZevaBilgisayarYedekleme", dist + "/ZevaBilgisayarYedekleme");
    for (const char* program : {"ZevaBilgisayarYedeklemeCLI", "ZevaBilgisayarYedeklemeTray",
                                "HyperV/ZevaHyperV", "HyperV/ZevaHyperVSchedule"})
      fs::copy_file(SleepProgram(), dist + "/" + program);
    // Each program in dist gets a config file with the same single line.
    for (const char* config : {"ZevaBilgisayarYedekleme.config", "ZevaBilgisayarYedeklemeCLI.config",
                               "ZevaBilgisayarYedeklemeTray.config"})
      WriteText(dist + "/" + config, "LongPaths=Enabled\n");
    fs::copy_file(source + "/assets/ZevaBilgisayarLogo.png", dist + "/ZevaBilgisayarLogo.png");
  }

  // The body runs before any member is destroyed, so host still filters by root_ and the
  // environment values still point into it during cleanup.
  ~Installation() {
    // The service of this installation must not outlive its folders.
    try {
      // Any error from querying or stopping is swallowed, so the kill loop and the folder removal
      // still run.
      platform::ServiceControl& services = platform::Env::Current().Services();
      if (services.Query("ZevaBilgisayarYedekleme") == platform::ServiceState::kRunning)
        services.Stop("ZevaBilgisayarYedekleme");
    } catch (...) {
    }
    // host.Processes() is filtered to root_, so only programs started from this installation are
    // killed, such as a tray or a command a test launched.
    for (const platform::ProcessInfo& process : host.Processes()) ::kill(process.pid, SIGKILL);
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    fs::remove_all(root_, ignored);
  }

  const std::string& root() const { return root_; }
  // Installed("") gives the product folder itself with a trailing slash; tests use it to check
  // that nothing was installed.
  std::string Installed(const std::string& name) const {
    return root_ + "/ProgramFiles/ZevaBilgisayarYedekleme/" + name;
  }
  std::string Data(const std::string& name) const {
    return root_ + "/ProgramData/" + name;
  }
  std::string System(const std::string& relative) const { return root_ + "/system/" + relative; }
  // Asks the platform's service control directly, not ScopedHost.
  platform::ServiceState ServiceState() {
    return platform::Env::Current().Services().Query("ZevaBilgisayarYedekleme");
  }

  // Runs the install step with authorization already handed over. On failure it rethrows with the
  // step's recorded lines appended, so a failing test shows how far the steps got.
  void InstallOrFail(RecordingOutput& out) {
    try {
      Install(tree, Authorization::HandedOver(), out);
    } catch (const std::exception& error) {
      throw std::runtime_error(std::string(error.what()) + "\n" + out.All());
    }
  }

 private:
  // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder with mode
  // 0700; the filled-in pattern becomes the root.
  static std::string MakeRoot() {
    std::string pattern = "/tmp/zeva-maintenance-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return pattern;
  }

  std::string root_;
  ScopedEnvironment programFiles_, programData_, systemRoot_;

 public:
  // Declared after root_, so this default initializer sees root_ already set; dist then reads
  // tree.
  const std::string tree = root_ + "/Zeva Agaci";
  const std::string dist = tree + "/dist";
  // Public, so tests can set administrator and withoutCommands on it.
  ScopedHost host;

 private:
  // Declared last, so it is built after host and destroyed first, while host still exists.
  platform::MaintenanceHostScope hostScope_;
};

}  // namespace zeva::maintenance::testing
