/*
 * Resolves the root folder that all installed system files go under from ZEVA_SYSTEM_ROOT, and
 * reads back the program that a registered systemd service unit starts.
 */
#include "Platform/linux/SystemRoot.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zeva::platform::linux_impl {

std::string SystemRootPrefix() {
  const char* value = std::getenv("ZEVA_SYSTEM_ROOT");
  // An unset or relative value falls back to "", and trailing slashes are trimmed. So "/stage//"
  // gives "/stage" and "/" gives "", which keeps SystemPath from producing "//".
  std::string root = value != nullptr && value[0] == '/' ? value : "";
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string SystemPath(const std::string& relative) { return SystemRootPrefix() + "/" + relative; }

std::string ServiceUnitRelativePath(const std::string& name) {
  return "etc/systemd/system/" + name + ".service";
}

std::optional<std::string> RegisteredServiceProgram(const std::string& name) {
  std::ifstream unit(SystemPath(ServiceUnitRelativePath(name)));
  if (!unit) return std::nullopt;
  std::string line;
  while (std::getline(unit, line)) {
    // Only lines that start exactly with "ExecStart=" count, and the first such line decides the
    // result; 10 is that key's length.
    if (line.rfind("ExecStart=", 0) != 0) continue;
    std::string command = line.substr(10);
    // Prefixes of systemd's command syntax ("-", "@", "+", "!", ":").
    while (!command.empty() && std::string("-@+!:").find(command[0]) != std::string::npos)
      command.erase(0, 1);
    std::string program;
    // A quoted program may hold spaces: ExecStart=-"/opt/a b/run" x gives /opt/a b/run, and an
    // unclosed quote yields nothing.
    if (!command.empty() && command[0] == '"') {
      size_t close = command.find('"', 1);
      if (close == std::string::npos) return std::nullopt;
      program = command.substr(1, close - 1);
    } else {
      std::istringstream words(command);
      words >> program;
    }
    if (program.empty() || program[0] != '/') return std::nullopt;
    return program;
  }
  return std::nullopt;
}

}  // namespace zeva::platform::linux_impl
