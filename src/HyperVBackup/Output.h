#pragma once

// Where an action's lines go: standard output and standard error of the
// program, or a collector in tests and in the scheduled run.

#include <string>

namespace zeva::hyperv {

class Output {
 public:
  virtual ~Output() = default;
  virtual void Line(const std::string& text) = 0;
  virtual void Error(const std::string& text) = 0;
};

// The process's standard streams (UTF-8, one line each).
Output& StandardOutput();

}  // namespace zeva::hyperv
