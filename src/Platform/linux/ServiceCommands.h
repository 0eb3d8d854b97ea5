#pragma once

// The processes the service manager layer starts: systemctl, and the service
// executable itself where no systemd runs.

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

// Starts `argv` detached from the caller: a new session, no terminal,
// standard streams on /dev/null, reparented away so that the caller never
// has to reap it. Returns the new process's pid, or 0 when it did not start.
int SpawnDetached(const std::vector<std::string>& argv);

// The process exists and is not a zombie.
bool ProcessAlive(int pid);

}  // namespace zeva::platform::linux_impl
