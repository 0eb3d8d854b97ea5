// Process identity, lock files, standard input and child programs for the
// Hyper-V programs.

#include "Platform/HypervisorHost.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "Platform/linux/HostPaths.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

// The process environment, handed unchanged to each child started by RunChild.
extern char** environ;

namespace zeva::platform::host {
namespace {

using linux_impl::ThrowErrno;
using linux_impl::ToHostPath;
using linux_impl::ToWindowsPath;
using linux_impl::UniqueFd;

// The flock belongs to the open descriptor, so destroying this object closes the descriptor and
// releases the lock.
class FlockLock : public HeldFileLock {
 public:
  explicit FlockLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

}  // namespace

bool IsAdministrator() { return ::geteuid() == 0; }
bool IsSystemAccount() { return ::geteuid() == 0; }

std::string ComputerName() {
  // A non-empty COMPUTERNAME overrides the host name; a gethostname failure gives "". The zeroed
  // buffer, with one byte held back, keeps the name terminated.
  if (const char* name = std::getenv("COMPUTERNAME"); name && *name) return name;
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::string();
  return buffer;
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) ThrowErrno(errno, linux_impl::FileOp::kOther, ".");
  return ToWindowsPath(buffer);
}

std::unique_ptr<HeldFileLock> TryLockFile(const std::string& path) {
  std::string hostPath = ToHostPath(path);
  // O_NOFOLLOW: a link planted in place of the lock file is refused, not opened.
  UniqueFd fd(::open(hostPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) ThrowErrno(errno, linux_impl::FileOp::kOther, path, hostPath);
  // LOCK_NB makes a lock held elsewhere return nullptr at once; any other failure throws.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return nullptr;
    ThrowErrno(errno, linux_impl::FileOp::kLock, path, hostPath);
  }
  return std::make_unique<FlockLock>(std::move(fd));
}

bool ReadInputLine(std::string& line) {
  if (!std::getline(std::cin, line)) return false;
  // Drops a trailing CR so input with CRLF line ends reads the same.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  // readlink does not terminate its output, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) ThrowErrno(errno, linux_impl::FileOp::kOther, "/proc/self/exe");
  std::string exe(buffer, static_cast<size_t>(n));
  return ToWindowsPath(linux_impl::HostParent(exe));
}

// The child's stdout and stderr share one pipe; `input` feeds its stdin, and the call waits for
// the child to exit.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input) {
  std::string hostProgram = ToHostPath(program);
  int out[2], in[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; dup2 onto 0, 1 and 2 gives the child
  // descriptors without that flag.
  if (::pipe2(out, O_CLOEXEC) != 0) ThrowErrno(errno, linux_impl::FileOp::kOther, program);
  UniqueFd outRead(out[0]), outWrite(out[1]);
  if (::pipe2(in, O_CLOEXEC) != 0) ThrowErrno(errno, linux_impl::FileOp::kOther, program);
  UniqueFd inRead(in[0]), inWrite(in[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(hostProgram.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, hence rc below.
  int rc = ::posix_spawn(&pid, hostProgram.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) ThrowErrno(rc, linux_impl::FileOp::kOther, program, hostProgram);
  // The parent must drop its copies of the child's ends, or the read loop would never see end of
  // file.
  inRead.Reset();
  outWrite.Reset();

  // The input is a few short lines: it fits the pipe, so writing it first
  // cannot wait on the child's output.
  struct sigaction ignore {}, previous {};
  // While SIGPIPE is ignored, a child that exits without reading makes write fail, which ends the
  // loop, instead of the signal ending this process.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  for (size_t done = 0; done < input.size();) {
    ssize_t n = ::write(inWrite.get(), input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  // Closing the write end gives the child end of file on its stdin.
  inWrite.Reset();

  ChildResult result;
  std::string pending;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0, end;
    // Whole lines are taken with a trailing CR dropped; an unfinished tail waits in `pending` for
    // the next read.
    while ((end = pending.find('\n', start)) != std::string::npos) {
      std::string line = pending.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      result.lines.push_back(std::move(line));
      start = end + 1;
    }
    pending.erase(0, start);
  }
  // Keeps a last line that has no newline.
  if (!pending.empty()) result.lines.push_back(pending);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported as 128 plus the signal number, so SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace zeva::platform::host
