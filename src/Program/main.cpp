// The entry of ZevaBilgisayarYedekleme (ZEVA_WINDOWED) and
// ZevaBilgisayarYedeklemeCLI: everything is decided by Program::Main.

#include <string>
#include <vector>

#include "Program/Program.h"
#include "VersionInfo/VersionSection.inc"

int main(int argc, char** argv) {
#ifdef ZEVA_WINDOWED
  constexpr bool kWindowed = true;
#else
  constexpr bool kWindowed = false;
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  return zeva::Program::Main(args, kWindowed);
}
