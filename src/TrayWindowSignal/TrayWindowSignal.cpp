/*
 * Reaches the show-window event and the tray mutex named in the header through the current
 * platform's object service.
 */
#include "TrayWindowSignal/TrayWindowSignal.h"

namespace zeva::TrayWindowSignal {

std::unique_ptr<platform::EventListener> CreateListener() {
  return platform::Env::Current().Objects().CreateEvent(Name);
}

bool Signal() { return platform::Env::Current().Objects().SetEvent(Name); }

bool TrayIsRunning() { return platform::Env::Current().Objects().MutexExists(TrayMutex); }

}  // namespace zeva::TrayWindowSignal
