#pragma once

// How an error that reached the program's error path is described: the
// message alone for a message box, and the full text (demangled type name,
// ": ", message) for the log and standard error.

#include <string>

namespace zeva::Program {

struct ErrorText {
  std::string type;     // e.g. "zeva::ZevaError"
  std::string message;  // what() of a std::exception, else empty
  std::string full;     // type + ": " + message
};

// REQUIRES: called inside a catch block.
ErrorText DescribeCurrentException();

}  // namespace zeva::Program
