#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zeva::BackupService {

// A manual-reset event of this process: once set it stays set until reset,
// and every waiter sees it.
class StopEvent {
 public:
  void Set();
  void Reset();
  // Answers at once, never blocks: runs call it per file and per 1 MiB.
  bool IsSet() const { return set_.load(); }
  // Waits in real time until the event is set, at most `timeoutMs`; true when set.
  bool WaitFor(int timeoutMs);

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace zeva::BackupService
