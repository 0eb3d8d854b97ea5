// The entry of ZevaBilgisayarYedeklemeCLI: everything is decided by
// Program::Main. Without a window toolkit its window mode ends on the error
// path; the windowed executable's entry is qt/WindowMain.cpp.

#include <string>
#include <vector>

#include "Program/Program.h"
#include "VersionInfo/VersionSection.inc"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zeva::Program::Main(args, false);
}
