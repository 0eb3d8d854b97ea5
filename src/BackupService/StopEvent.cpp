#include "BackupService/StopEvent.h"

#include <chrono>

namespace zeva::BackupService {

// Notifies under the lock: a waiter cannot return and let the event go
// while the notification is still under way.
void StopEvent::Set() {
  std::lock_guard lock(mutex_);
  set_.store(true);
  changed_.notify_all();
}

void StopEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_.store(false);
}

bool StopEvent::WaitFor(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                           [this] { return set_.load(); });
}

}  // namespace zeva::BackupService
