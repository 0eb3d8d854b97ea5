/*
 * Lists the machine's processes by scanning the numeric entries of /proc, reading each one's exe
 * link and cmdline, and kills a process by pid. ListProcesses runs the two helpers for each pid.
 * It takes the name from the last path part of the executable, falling back to the first
 * command-line word.
 */
#include "Platform/linux/ProcessTable.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <iterator>

#include "Common/Error.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Executable(const std::string& procFolder) {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length; a link
  // that cannot be read gives an empty path.
  ssize_t size = ::readlink((procFolder + "/exe").c_str(), buffer, sizeof buffer - 1);
  if (size <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(size));
  // A program replaced or removed while running keeps its old path.
  const std::string deleted = " (deleted)";
  // The length test keeps a path made only of the suffix; "/usr/bin/app (deleted)" becomes
  // "/usr/bin/app".
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

// Kernel threads and processes gone meanwhile have an empty command line.
std::optional<std::string> CommandLine(const std::string& procFolder, std::string& firstWord) {
  std::ifstream file(procFolder + "/cmdline", std::ios::binary);
  if (!file) return std::nullopt;
  std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (raw.empty()) return std::nullopt;
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  // Trailing zeros go first, so "ls\0-l\0" gives firstWord "ls" and the returned line "ls -l".
  firstWord = raw.substr(0, raw.find('\0'));
  for (char& c : raw)
    if (c == '\0') c = ' ';
  return raw;
}

}  // namespace

std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) ThrowErrno(errno, FileOp::kOpenFolder, "/proc", "/proc");
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Skips ".", "..", "self" (strtol gives 0) and any name with non-digits after the number, such
    // as "12a".
    if (pid <= 0 || *end != '\0') continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    ProcessInfo info;
    info.pid = static_cast<int>(pid);
    info.executable = Executable(folder);
    std::string firstWord;
    info.commandLine = CommandLine(folder, firstWord);
    // An executable that cannot be read, often another user's process, still gets a name from its
    // command line.
    info.name = BaseName(info.executable.empty() ? firstWord : info.executable);
    if (info.name.empty()) continue;  // a kernel thread or a process that ended
    processes.push_back(std::move(info));
  }
  ::closedir(proc);
  return processes;
}

void KillProcess(int pid) {
  if (pid <= 0) return;
  // ESRCH (already gone) is ignored; EPERM and other errors are thrown.
  if (::kill(pid, SIGKILL) != 0 && errno != ESRCH) {
    ThrowErrno(errno, FileOp::kOther, "PID " + std::to_string(pid));
  }
}

}  // namespace zeva::platform::linux_impl
