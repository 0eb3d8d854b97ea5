// The entry of ZevaBilgisayarYedekleme, the windowed executable: the
// program's one entry with the Qt window toolkit.

#include <string>
#include <vector>

#include "Platform/Desktop.h"
#include "Program/Program.h"
#include "Program/qt/QtWindowToolkit.h"
#include "VersionInfo/VersionSection.inc"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zeva::gui::QtWindowToolkit toolkit(argc, argv, zeva::platform::DefaultDesktop());
  return zeva::Program::Main(args, true, &toolkit);
}
