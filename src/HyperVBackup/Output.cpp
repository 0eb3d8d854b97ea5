/*
 * Supplies one process-wide Output that writes each Line to the terminal's standard output and
 * each Error to standard error, each with a newline.
 */
#include "HyperVBackup/Output.h"

#include "Platform/Platform.h"

namespace zeva::hyperv {
namespace {

class ConsoleOutput : public Output {
 public:
  void Line(const std::string& text) override { platform::Env::Current().Terminal().Out(text + "\n"); }
  void Error(const std::string& text) override { platform::Env::Current().Terminal().Err(text + "\n"); }
};

}  // namespace

Output& StandardOutput() {
  static ConsoleOutput output;
  return output;
}

}  // namespace zeva::hyperv
