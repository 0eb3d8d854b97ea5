#pragma once

// The checks of the self-test, in the order they run. Each raises
// ZevaError("TEST BAŞARISIZ: " + label) at the first expectation that fails;
// errors of the engine and the platform pass through unchanged.

#include <string>

namespace zeva::SelfTest {

// Folders of one self-test, in the product's everyday Windows form.
struct TestArea {
  std::string root;     // <temp>\WBM-Test-<guid>
  std::string source;   // root\source
  std::string target;   // root\target
  std::string restore;  // root\restore, created by the restore check
};

void Expect(bool passed, const std::string& label);

// Checks 1 to 11: the share-root rule and the tray status functions, in memory.
void CheckShareRootsAndTrayTexts();
// Checks 12 to 23: runs, verification, long paths, restore and the mass-change
// guard against the real engine in `area`.
void CheckEngine(const TestArea& area);

}  // namespace zeva::SelfTest
