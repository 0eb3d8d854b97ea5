#pragma once

// What the Hyper-V programs ask of the process and the host beyond files:
// their rights, the host's name, the current folder, a per-VM lock file,
// standard input and child programs.

#include <memory>
#include <string>
#include <vector>

namespace zeva::platform {

// A lock held on a file opened exclusively; released when destroyed or when
// the process ends.
class HeldFileLock {
 public:
  virtual ~HeldFileLock() = default;
};

struct ChildResult {
  int exitCode = -1;
  // Standard output and standard error together, line by line, in the order
  // in which they arrived; line ends removed.
  std::vector<std::string> lines;
};

namespace host {

// The built-in Administrators role, or the system account (root on Linux).
bool IsAdministrator();
// The system account itself (LocalSystem; uid 0 on Linux).
bool IsSystemAccount();
// COMPUTERNAME, or the host name when it is not set.
std::string ComputerName();
// The process's current folder in Windows form.
std::string CurrentFolder();
// Creates `path` when missing and locks it exclusively without waiting;
// null while another handle holds it, in this process or another.
std::unique_ptr<HeldFileLock> TryLockFile(const std::string& path);
// One line of standard input without its line end; false at the end of input.
bool ReadInputLine(std::string& line);
// The folder of this program's executable, in Windows form.
std::string ProgramFolder();
// Runs `program` (a Windows-form path) with `arguments` as separate words
// (never through a shell), writes `input` to its standard input and closes it,
// collects its output lines and waits for its end.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input = std::string());

}  // namespace host
}  // namespace zeva::platform
