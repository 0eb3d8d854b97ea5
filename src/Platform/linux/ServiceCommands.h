#pragma once

// The processes the service manager layer starts: systemctl, and the service
// executable itself where no systemd runs.

#include <functional>
#include <string>
#include <vector>

namespace zeva::platform::linux_impl {

struct CommandResult {
  int exitCode = -1;  // -1: could not be started or ended by a signal
  std::string out;
};

// Runs `argv` (argv[0] looked up in PATH) with standard input from /dev/null
// and standard error discarded, and waits for it.
CommandResult RunCommand(const std::vector<std::string>& argv);

// Runs `argv` (argv[0] looked up in PATH) in `folder` with standard input
// from /dev/null, hands each line of its standard output and error (one
// stream, in the order written) to `line`, and returns its exit code; -1
// when it could not be started or ended by a signal.
int RunWithLines(const std::vector<std::string>& argv, const std::string& folder,
                 const std::function<void(const std::string&)>& line);

// Starts `argv` detached from the caller: a new session, no terminal,
// standard streams on /dev/null, reparented away so that the caller never
// has to reap it. Returns the new process's pid, or 0 when it did not start.
int SpawnDetached(const std::vector<std::string>& argv);

// The process exists and is not a zombie.
bool ProcessAlive(int pid);

}  // namespace zeva::platform::linux_impl
