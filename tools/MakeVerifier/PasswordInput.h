#pragma once

// Reading the administrator password for the verifier: from the terminal
// without echo, or one line of standard input.

#include <optional>
#include <string>

namespace zeva::tools {

// Writes `prompt` to the terminal (/dev/tty) and reads one line there with
// echo off; the terminal is restored also when the tool is interrupted.
// Nothing when there is no terminal.
std::optional<std::string> ReadHiddenLine(const std::string& prompt);

// One line of standard input without its line end; nothing at end of input.
std::optional<std::string> ReadStdinLine();

// Overwrites the characters of a password before it is dropped.
void Wipe(std::string& secret);

}  // namespace zeva::tools
