#pragma once

#include <memory>

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// Switches the terminal on standard input to reading key by key without echo
// and restores it when the reader ends, and also when the process is ended
// by SIGINT, SIGTERM, SIGHUP or SIGQUIT meanwhile (keys must never stay
// hidden in the user's shell). Null when standard input is not a terminal.
std::unique_ptr<KeyReader> OpenTerminalKeys();

}  // namespace zeva::platform::linux_impl
