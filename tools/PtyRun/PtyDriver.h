#pragma once

// Runs a console program on a pseudo-terminal, as if a person sat at it:
// waits for a prompt, types a line once the program has turned echo off,
// and hands back everything the program wrote to the terminal.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeva::tools {

struct PtyRequest {
  std::vector<std::string> command;      // program and arguments (PATH is searched)
  std::vector<std::string> environment;  // "NAME=value" set in the child on top of ours
  std::string expect;                    // prompt to wait for; empty: type at once
  std::optional<std::string> type;       // typed followed by "\r"; nothing: type nothing
  int stdoutFd = -1;                     // when set, the child's standard output goes here
  int timeoutSeconds = 120;              // the child is killed after this
};

struct PtyResult {
  int exitCode = -1;     // the child's exit code; 128 + signal; 124 on timeout; 127 not started
  std::string terminal;  // all the child wrote to the terminal
  bool typed = false;    // whether the line was typed
};

// `relay` (optional) sees the terminal output as it arrives.
PtyResult RunInPty(const PtyRequest& request,
                   const std::function<void(std::string_view)>& relay = nullptr);

}  // namespace zeva::tools
