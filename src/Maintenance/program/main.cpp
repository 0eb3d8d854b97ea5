// ZevaBakim: the maintenance program the command files run.
//
//   ZevaBakim build TREE       dist/ under the product tree
//   ZevaBakim install TREE     install from TREE/dist
//   ZevaBakim update TREE      replace the program files from TREE/dist
//   ZevaBakim uninstall        remove the service and the tray autostart
//   ZevaBakim secure-data      harden the data folder
//   ZevaBakim access-check     the administrator password dialog alone
//
// Progress lines go to standard output, warnings and the closing error to
// standard error. Exit code 0 on success, 1 on failure (a refused password
// included), 2 for a wrong command line.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Common/Error.h"
#include "Maintenance/AccessCheck.h"
#include "Maintenance/Steps.h"

namespace {

class ConsoleOutput : public zeva::maintenance::StepOutput {
 public:
  void Progress(const std::string& line) override { std::cout << line << std::endl; }
  void Warning(const std::string& line) override { std::cerr << line << std::endl; }
};

constexpr const char* kUsage =
    "Kullanım: ZevaBakim build KLASOR | install KLASOR | update KLASOR | uninstall | secure-data | "
    "access-check\n";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

zeva::maintenance::Authorization AskingAuthorization() {
  return zeva::maintenance::Authorization{false, [] { return zeva::maintenance::RunAccessCheck(); }};
}

int Run(const std::vector<std::string>& args) {
  using namespace zeva::maintenance;
  ConsoleOutput out;
  const std::string command = args.empty() ? std::string() : args[0];
  const bool withTree = command == "build" || command == "install" || command == "update";
  if (command.empty() || args.size() != (withTree ? 2u : 1u)) return Usage();
  if (command == "build") {
    Build(args[1], out);
  } else if (command == "install") {
    Install(args[1], AskingAuthorization(), out);
  } else if (command == "update") {
    Update(args[1], AskingAuthorization(), out);
  } else if (command == "uninstall") {
    Uninstall(AskingAuthorization(), out);
  } else if (command == "secure-data") {
    SecureData(out);
  } else if (command == "access-check") {
    return RunAccessCheck() ? 0 : 1;
  } else {
    return Usage();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
}
