#pragma once

// A named auto-reset event as a FIFO. The listener keeps the reading end open
// without blocking; setting the event writes one byte; taking it drains every
// byte, so several sets count as one. With no listener the FIFO has no
// reader and setting fails, as opening a Windows event that nobody holds does.

#include <memory>
#include <string>

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// Makes the FIFO (mode 0666: every local user may set it) when missing and
// opens it for listening. Fails with kInvalidHandle when the name belongs to
// something other than a FIFO.
std::unique_ptr<EventListener> ListenOnFifo(const std::string& hostPath, const std::string& name);

// False when the FIFO is missing, has no listener, is not a FIFO or may not be
// opened by this user.
bool SignalFifo(const std::string& hostPath);

}  // namespace zeva::platform::linux_impl
