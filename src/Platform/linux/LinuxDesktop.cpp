// The desktop on Linux: elevation through pkexec (the polkit policy of
// packaging/polkit lets it keep the display), xdg-open for folders and web
// addresses.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "Platform/Desktop.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/SystemErrors.h"

// Handed to posix_spawnp so each child gets this process's current environment.
extern char** environ;

namespace zeva::platform {
namespace {

using linux_impl::FileOp;

constexpr const char* kPkexec = "pkexec";
// pkexec's own exit codes: the prompt was dismissed; not authorised or failed.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecRefused = 127;

// Takes argv by value so the char pointers into its strings stay valid through the spawn.
// posix_spawnp searches PATH for argv[0]; a failure to start throws with the program name.
pid_t Spawn(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  pid_t pid = 0;
  int err = ::posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ);
  if (err != 0) linux_impl::ThrowErrno(err, FileOp::kOther, argv[0]);
  return pid;
}

// Retries a wait cut short by a signal. Any other wait failure yields 1, and a child killed by a
// signal yields 128 plus its number, so SIGTERM (15) gives 143.
int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Started without waiting; a thread reaps it so it leaves no zombie.
void SpawnDetached(std::vector<std::string> argv) {
  pid_t pid = Spawn(std::move(argv));
  // The detached thread holds only the pid, so it may outlive this call and blocks until the child
  // exits.
  std::thread([pid] { WaitFor(pid); }).detach();
}

class LinuxDesktop : public Desktop {
 public:
  bool IsElevated() override { return ::geteuid() == 0; }

  // readlink writes no terminating NUL, so the string is built from the returned length n.
  std::string OwnExecutable() override {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) linux_impl::ThrowErrno(errno, FileOp::kOther, "/proc/self/exe");
    return std::string(buffer, static_cast<size_t>(n));
  }

  std::string ProgramFolder() override { return linux_impl::HostParent(OwnExecutable()); }

  // An empty result means no executable file of that name sits beside this program.
  std::string SiblingProgram(const std::string& name) override {
    std::string path = ProgramFolder() + "/" + name;
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
  }

  // pkexec is put in front only when not already root. Its 126 and 127 become a cancel and an
  // access-denied error, and any other code is the program's own.
  int RunElevated(const std::string& program, const std::vector<std::string>& args) override {
    std::vector<std::string> argv;
    const bool prompt = !IsElevated();
    if (prompt) argv.push_back(kPkexec);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    int code = WaitFor(Spawn(argv));
    if (prompt && code == kPkexecDismissed) ThrowSystemError(winerr::kCancelled);
    if (prompt && code == kPkexecRefused) ThrowSystemError(winerr::kAccessDenied);
    return code;
  }

  void OpenFolder(const std::string& productPath) override {
    SpawnDetached({"xdg-open", linux_impl::ToHostPath(productPath)});
  }

  void OpenWebAddress(const std::string& url) override { SpawnDetached({"xdg-open", url}); }

  std::string ToProductPath(const std::string& hostPath) override {
    return linux_impl::ToWindowsPath(hostPath);
  }
};

}  // namespace

// One function-local instance, built on first use and shared by every caller.
Desktop& DefaultDesktop() {
  static LinuxDesktop desktop;
  return desktop;
}

}  // namespace zeva::platform
