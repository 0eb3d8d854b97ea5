/*
 * Runs the self-test: it makes a uniquely named area in the temporary folder, runs the in-memory
 * checks and then the engine checks, and reports the first failure through the caller's error
 * description. The area is removed whether the checks pass or fail, provided it was assigned.
 */
#include "SelfTest/SelfTest.h"

#include <optional>

#include "Common/FileOps.h"
#include "Common/Text.h"
#include "LongPaths/LongPaths.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"
#include "SelfTest/SelfTestChecks.h"

namespace zeva::SelfTest {
namespace {

constexpr const char* kSuccessLine =
    "TÜM TESTLER BAŞARILI (ilk kopya, atlama, SHA-256, sürümler, geri yükleme, değişiklik "
    "koruması, UNC, tepsi).\n";

TestArea NewTestArea() {
  TestArea area;
  // A fresh GUID in the folder name keeps separate runs out of each other's files.
  area.root = Paths::Join(platform::Env::Current().Dirs().Temp(), "WBM-Test-" + NewGuid());
  area.source = Paths::Join(area.root, "source");
  area.target = Paths::Join(area.root, "target");
  area.restore = Paths::Join(area.root, "restore");
  return area;
}

// The area holds paths of well over 260 characters: removed in extended form.
void RemoveQuietly(const TestArea& area) {
  try {
    FileOps::DeleteTree(LongPaths::Io(area.root));
  } catch (...) {
    // A leftover test area harms nobody; the outcome of the test stands.
  }
}

}  // namespace

void Expect(bool passed, const std::string& label) {
  // The throw ends the run at the first failed check, and Run turns it into exit code 1.
  if (!passed) throw ZevaError("TEST BAŞARISIZ: " + label);
}

int Run(const DescribeCurrentError& describeCurrentError) {
  platform::Console& console = platform::Env::Current().Terminal();
  // The area is declared outside the try so that it can be removed after a failure. It stays empty
  // if building the area throws, and then nothing is removed.
  std::optional<TestArea> area;
  int exitCode = 0;
  try {
    area = NewTestArea();
    platform::FileSystem& files = platform::Env::Current().Files();
    files.CreateDirectories(LongPaths::Io(area->source));
    files.CreateDirectories(LongPaths::Io(area->target));
    CheckShareRootsAndTrayTexts();
    CheckEngine(*area);
    console.Out(kSuccessLine);
  } catch (...) {
    console.Err(describeCurrentError() + "\n");
    exitCode = 1;
  }
  // Removal happens after the output line, so a failed cleanup never changes the exit code.
  if (area) RemoveQuietly(*area);
  return exitCode;
}

}  // namespace zeva::SelfTest
