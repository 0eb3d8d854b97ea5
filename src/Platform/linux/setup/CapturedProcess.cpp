// A child with standard input from /dev/null and both output streams in one
// pipe. The capture ends when the child has ended, not when the pipe closes:
// a process the child leaves running (a service it started) may hold the
// pipe for as long as it lives.

#include "Platform/linux/setup/CapturedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/linux/SystemErrors.h"

extern char** environ;

namespace zeva::platform::linux_impl {
namespace {

constexpr size_t kKeptOutput = 1 << 20;

void Keep(std::string& output, const char* data, size_t size) {
  output.append(data, size);
  if (output.size() > 2 * kKeptOutput) output.erase(0, output.size() - kKeptOutput);
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Reads what is there without waiting; false at the end of the pipe.
bool Drain(int fd, std::string& output) {
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      Keep(output, buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

}  // namespace

CapturedRun RunWithCapturedOutput(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) ThrowErrno(errno, FileOp::kOther, program);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  pid_t pid = 0;
  int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (err != 0) {
    ::close(fds[0]);
    ThrowErrno(err, FileOp::kOther, program, program);
  }

  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  CapturedRun run;
  bool open = true;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      status = 1 << 8;
      break;
    }
    if (open) {
      pollfd waiting{fds[0], POLLIN, 0};
      ::poll(&waiting, 1, 100);
      open = Drain(fds[0], run.output);
    } else {
      ::usleep(50 * 1000);
    }
  }
  if (open) Drain(fds[0], run.output);
  ::close(fds[0]);
  if (run.output.size() > kKeptOutput) run.output.erase(0, run.output.size() - kKeptOutput);
  run.exitCode = ExitCodeOf(status);
  return run;
}

}  // namespace zeva::platform::linux_impl
