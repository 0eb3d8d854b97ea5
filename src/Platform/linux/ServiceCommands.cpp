/*
 * Starts child processes by fork and exec, resetting the child's signal mask and moving its
 * standard streams with dup2. RunCommand collects standard output, RunWithLines hands output and
 * error line by line to a callback, and SpawnDetached forks twice and passes the grandchild's pid
 * back through a pipe. ProcessAlive checks a pid with signal 0 and the state letter in /proc. Each
 * runner copies argv first, since exec needs non-const char pointers into strings that outlive the
 * call.
 */
#include "Platform/linux/ServiceCommands.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

// The pointers point into argv's strings, so argv must stay alive and unchanged until exec; the
// final null ends the list for exec.
std::vector<char*> ArgumentVector(std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In a forked child: signals blocked by the caller (the service host blocks
// SIGTERM) would otherwise stay blocked in the new program.
void ResetSignals() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
}

// dup2 does not copy FD_CLOEXEC, so descriptors 0 to 2 survive exec while the O_CLOEXEC originals
// close.
void StreamsTo(int in, int out, int err) {
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
}

// Retries on EINTR and stops at end of file or error; returns the bytes read so far, which the
// caller compares with size.
ssize_t ReadFully(int fd, void* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argvIn) {
  CommandResult result;
  std::vector<std::string> argv = argvIn;
  std::vector<char*> pointers = ArgumentVector(argv);
  int pipeFds[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the started program; on failure the result keeps
  // exitCode -1.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return result;
  UniqueFd nullFd(devNull);

  pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    ResetSignals();
    StreamsTo(nullFd.get(), writeEnd.get(), nullFd.get());
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  // The parent must close its own write end, or the read below never sees end of file.
  writeEnd.Reset();
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.out.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A program that itself exits with 127 is reported the same way as one that could not be
  // started.
  if (result.exitCode == 127) result.exitCode = -1;
  return result;
}

int RunWithLines(const std::vector<std::string>& argvIn, const std::string& folder,
                 const std::function<void(const std::string&)>& line) {
  std::vector<std::string> argv = argvIn;
  std::vector<char*> pointers = ArgumentVector(argv);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return -1;
  UniqueFd nullFd(devNull);

  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ResetSignals();
    StreamsTo(nullFd.get(), writeEnd.get(), writeEnd.get());
    // A folder that cannot be entered ends the child with 127, reported as -1.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  writeEnd.Reset();
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    // Hands over each complete line: pending "a\nb" calls line("a") and keeps "b" for the next
    // read.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      line(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  // Output that does not end in a newline still reaches the callback as a last line.
  if (!pending.empty()) line(pending);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return code == 127 ? -1 : code;
}

int SpawnDetached(const std::vector<std::string>& argvIn) {
  std::vector<std::string> argv = argvIn;
  std::vector<char*> pointers = ArgumentVector(argv);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
  UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devNull < 0) return 0;
  UniqueFd nullFd(devNull);

  // Twice forked: the middle process ends at once, so the service is
  // adopted by init (or the nearest subreaper) and never becomes our zombie.
  pid_t middle = ::fork();
  if (middle < 0) return 0;
  if (middle == 0) {
    ::setsid();
    pid_t service = ::fork();
    if (service == 0) {
      ResetSignals();
      StreamsTo(nullFd.get(), nullFd.get(), nullFd.get());
      ::execv(pointers[0], pointers.data());
      ::_exit(127);
    }
    // A failed second fork sends 0, which the caller returns as "did not start".
    int pid = service > 0 ? service : 0;
    [[maybe_unused]] ssize_t n = ::write(writeEnd.get(), &pid, sizeof pid);
    ::_exit(0);
  }
  writeEnd.Reset();
  int pid = 0;
  // A middle process that ends before writing leaves a short read, so pid stays 0.
  if (ReadFully(readEnd.get(), &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) pid = 0;
  int status = 0;
  // Reaps the middle process, which has exited at once.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return pid;
}

bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  // EPERM still means the process exists, so only ESRCH ends the check here.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // "pid (comm) S ...": the state follows the last ')' (comm may hold one).
  size_t close = text.rfind(')');
  // For "42 (a) b) S 1" the last ')' is followed by " S"; Z is a zombie, X a dead process.
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
         text[close + 2] != 'X';
}

}  // namespace zeva::platform::linux_impl
