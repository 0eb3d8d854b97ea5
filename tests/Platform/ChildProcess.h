#pragma once

// A forked child running `body` with a byte channel to the test in each
// direction. The child ends with body's return value and never returns into
// the test framework.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace zeva::platform::testing {

class ChildProcess {
 public:
  // body(receiveFd, sendFd) -> exit code
  explicit ChildProcess(const std::function<int(int, int)>& body) {
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(toParent[0]);
      int code = 99;
      try {
        code = body(toChild[0], toParent[1]);
      } catch (...) {
      }
      ::_exit(code);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    send_ = toChild[1];
    receive_ = toParent[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(send_);
    ::close(receive_);
  }

  static char ReadByte(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : '\0';
  }
  static void WriteByte(int fd, char c) { [[maybe_unused]] ssize_t n = ::write(fd, &c, 1); }

  char Receive() { return ReadByte(receive_); }
  void Send(char c) { WriteByte(send_, c); }
  void Kill(int signal) { ::kill(pid_, signal); }
  // The raw wait status.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // Exit code, or -signal when a signal ended it.
  int WaitExitCode() {
    int status = Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int send_ = -1;
  int receive_ = -1;
};

}  // namespace zeva::platform::testing
