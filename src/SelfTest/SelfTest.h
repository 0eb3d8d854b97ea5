#pragma once

#include <functional>
#include <string>

namespace zeva::SelfTest {

// The full text (type and message) of the error being handled, as the
// program's error path writes it. Called only inside a catch block; must
// not be empty.
using DescribeCurrentError = std::function<std::string()>;

// Drives the real engine through its main situations in a fresh test area in
// the user's temporary folder; prints the success line to standard output or
// the first failure's full text to standard error. Returns the exit code: 0
// when every check passed, 1 otherwise. The test area is removed in both
// cases; what the runs leave in the data folder stays, as after any run.
int Run(const DescribeCurrentError& describeCurrentError);

}  // namespace zeva::SelfTest
