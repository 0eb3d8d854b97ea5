#pragma once

// The per-session objects that keep one management window and one tray agent
// per logon and let the tray (or a second start) bring the window forward.

#include <memory>

#include "Platform/Platform.h"

namespace zeva::TrayWindowSignal {

inline constexpr const char* Name = "Local\\ZevaBilgisayarYedeklemeGuiGoster";
inline constexpr const char* GuiMutex = "Local\\ZevaBilgisayarYedeklemeGuiTek";
inline constexpr const char* TrayMutex = "Local\\ZevaBilgisayarYedeklemeTrayTek";

// Creates the show-window event (every local user may set it) or opens it.
std::unique_ptr<platform::EventListener> CreateListener();
// Sets the event; false when it does not exist or access is denied.
bool Signal();
// True while a tray agent holds its mutex in this logon.
bool TrayIsRunning();

}  // namespace zeva::TrayWindowSignal
