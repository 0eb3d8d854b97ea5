#include "Platform/WorkerProcess.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>

#include "Common/Error.h"

namespace zeva::platform {
namespace {

// Sends on a socket without SIGPIPE; plain write where the end is no socket.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> ReadSome(int fd, size_t max) {
  std::string buffer(max, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), max);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }
}

class LinuxChild : public ChildProcess {
 public:
  static constexpr int kGraceMs = 3000;
  static constexpr int kPollMs = 10;
  LinuxChild(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  // The closed socket tells the child to end: it then closes its files and
  // server sessions itself. Killed only when it has not ended after a grace.
  ~LinuxChild() override {
    ::close(fd_);
    int status = 0;
    for (int waited = 0; waited < kGraceMs; waited += kPollMs) {
      const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
      if (ended == pid_ || (ended < 0 && errno != EINTR)) return;
      ::usleep(kPollMs * 1000);
    }
    Kill();
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  bool Write(std::string_view bytes) override { return SendAll(fd_, bytes); }
  std::optional<std::string> Read(size_t max, int timeoutMs) override {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) return std::string();
    if (ready == 0) return std::string();
    if (ready < 0) return std::nullopt;
    return ReadSome(fd_, max);
  }
  void Kill() override { ::kill(pid_, SIGKILL); }

 private:
  const pid_t pid_;
  const int fd_;
};

class LinuxWorkers : public WorkerProcesses {
 public:
  // As many as a local run's transfers: with 1 ms of network delay each way,
  // 3, 4 and 6 workers took 0.80, 0.68 and 0.53 of the smbclient copy's time
  // for small files, and on loopback, where the machine's processors are the
  // limit, 3 and 6 took the same.
  static constexpr int kDefaultShareWorkers = 4;

  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args) override {
    std::string program;
    {
      std::lock_guard lock(mutex_);
      program = program_;
    }
    if (program.empty()) throw ZevaError("Aktarım işlemi başlatılamadı.");
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      throw ZevaError("Aktarım işlemi başlatılamadı.");
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(ends[0]);
      ::close(ends[1]);
      throw ZevaError("Aktarım işlemi başlatılamadı.");
    }
    if (pid == 0) {
      // Only async-signal-safe calls from here on.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      if (::dup2(ends[1], 0) < 0 || ::dup2(ends[1], 1) < 0) ::_exit(127);
      ::close_range(3, UINT_MAX, 0);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(ends[1]);
    return std::make_unique<LinuxChild>(pid, ends[0]);
  }

  void UseOwnProgram() override { SetProgram("/proc/self/exe"); }
  void SetProgram(const std::string& path) override {
    std::lock_guard lock(mutex_);
    program_ = path;
  }

  int ShareWorkers() override {
    {
      std::lock_guard lock(mutex_);
      if (program_.empty()) return 0;
    }
    const char* setting = std::getenv("ZEVA_SHARE_WORKERS");
    if (setting == nullptr || *setting == '\0') return kDefaultShareWorkers;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    if (*end != '\0' || value < 0) return kDefaultShareWorkers;
    return value > 8 ? 8 : static_cast<int>(value);
  }

  bool InputIsTerminal() override { return ::isatty(0) == 1; }
  std::optional<std::string> ReadInput(size_t max) override { return ReadSome(0, max); }
  bool WriteOutput(std::string_view bytes) override { return SendAll(1, bytes); }

 private:
  std::mutex mutex_;
  std::string program_;
};

}  // namespace

WorkerProcesses& Workers() {
  static LinuxWorkers workers;
  return workers;
}

}  // namespace zeva::platform
