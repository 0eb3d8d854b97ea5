#pragma once

// Worker processes of this program: a child started with one socket as its
// standard input and output, and the child's own end of it. Nothing of the
// exchange is on the command line; the child ends when its parent does.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeva::platform {

class ChildProcess {
 public:
  // Closes the socket, waits a short grace for the child to end on its own,
  // kills it if it has not, and reaps it.
  virtual ~ChildProcess() = default;
  // Sends all of `bytes`; false when the child is gone.
  virtual bool Write(std::string_view bytes) = 0;
  // Up to `max` bytes, waiting at most `timeoutMs`: an empty text when none
  // came in time, nothing when the child closed its end or ended.
  virtual std::optional<std::string> Read(size_t max, int timeoutMs) = 0;
  virtual void Kill() = 0;
};

class WorkerProcesses {
 public:
  virtual ~WorkerProcesses() = default;
  // Starts the worker program with `args`; its standard error is this
  // process's. ZevaError when it cannot start.
  virtual std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args) = 0;
  // The worker program: this process's own program (the programs that serve
  // the worker mode say so at their start), or another one (tests). Until
  // one is named, no worker is started.
  virtual void UseOwnProgram() = 0;
  virtual void SetProgram(const std::string& path) = 0;
  // How many share-transfer workers a run may start: none without a worker
  // program, else 4, or what the ZEVA_SHARE_WORKERS setting of the process
  // says (0 to 8).
  virtual int ShareWorkers() = 0;

  // The worker's side: whether its standard input is a terminal (a worker
  // takes work only from a parent), reading it (nothing at its end) and
  // writing its standard output (false when the parent is gone).
  virtual bool InputIsTerminal() = 0;
  virtual std::optional<std::string> ReadInput(size_t max) = 0;
  virtual bool WriteOutput(std::string_view bytes) = 0;
};

// The built-in platform's worker processes.
WorkerProcesses& Workers();

}  // namespace zeva::platform
