/*
 * Forks a child on a new pseudo-terminal, runs the requested command there, and drives it from the
 * master side. The parent loop reads the output, appends it to the result and relays it, watches
 * for the expected prompt, and types the line once the prompt has been seen and the child's
 * terminal has echo off. A deadline kills the child. After the loop the master is closed, the
 * child is reaped, and its wait status becomes the exit code.
 */
#include "PtyDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zeva::tools {
namespace {

// Runs only in the forked child and never returns: it either becomes the command or ends with
// _exit(127), which skips the parent's buffered streams and exit handlers.
[[noreturn]] void ExecChild(const PtyRequest& request) {
  for (const std::string& entry : request.environment) {
    std::string copy = entry;
    size_t equals = copy.find('=');
    if (equals != std::string::npos) {
      setenv(copy.substr(0, equals).c_str(), copy.substr(equals + 1).c_str(), 1);
    }
  }
  // Only standard output is redirected; standard input and error stay on the terminal.
  if (request.stdoutFd >= 0) dup2(request.stdoutFd, STDOUT_FILENO);
  std::vector<char*> argv;
  for (const std::string& arg : request.command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  std::string message =
      "PtyRun: başlatılamadı: " + request.command[0] + ": " + std::strerror(errno) + "\n";
  (void)!write(STDERR_FILENO, message.data(), message.size());
  _exit(127);
}

// The program reads its password only after turning echo off; typing before
// that would show the password on the terminal.
bool EchoIsOff(int master) {
  termios settings{};
  return tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

PtyResult RunInPty(const PtyRequest& request, const std::function<void(std::string_view)>& relay) {
  PtyResult result;
  if (request.command.empty()) return result;

  winsize size{};
  size.ws_row = 24;
  size.ws_col = 200;
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    result.exitCode = 127;
    return result;
  }
  if (child == 0) ExecChild(request);

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeoutSeconds);
  bool promptSeen = request.expect.empty();
  bool timedOut = false;
  char buffer[4096];
  for (;;) {
    // The line is typed at most once, and only after the prompt (when one is expected) and while
    // echo is off.
    if (request.type && !result.typed && promptSeen && EchoIsOff(master)) {
      std::string line = *request.type + "\r";
      (void)!write(master, line.data(), line.size());
      // The copy holding the typed text is zeroed before it goes out of scope.
      std::fill(line.begin(), line.end(), '\0');
      result.typed = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd watch{master, POLLIN, 0};
    // The 20 ms wait brings the loop back to check the deadline and the echo state even while the
    // child writes nothing.
    int ready = poll(&watch, 1, 20);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: every holder of the terminal's other side is gone
    std::string_view chunk(buffer, static_cast<size_t>(n));
    result.terminal.append(chunk);
    if (relay) relay(chunk);
    // The whole output so far is searched, so a prompt split across two reads is still found.
    if (!promptSeen && result.terminal.find(request.expect) != std::string::npos) promptSeen = true;
  }
  close(master);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = timedOut ? 124 : ExitCodeOf(status);
  return result;
}

}  // namespace zeva::tools
