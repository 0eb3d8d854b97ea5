#pragma once

namespace zeva::SelfTest {

// Drives the real engine through its main situations in a fresh temporary
// folder; prints the success line or the first failure's full text. Returns
// the exit code: 0 when every check passed, 1 otherwise.
int Run();

}  // namespace zeva::SelfTest
