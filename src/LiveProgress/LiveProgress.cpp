#include "LiveProgress/LiveProgress.h"

#include <exception>
#include <memory>
#include <mutex>

#include "Models/Log.h"
#include "Platform/Platform.h"

namespace zeva {
namespace {

constexpr Ticks kPublishInterval = 2 * kTicksPerSecond;

struct ObserverSlot {
  std::mutex mutex;
  std::shared_ptr<const LiveProgress::Observer> observer;
};

ObserverSlot& Slot() {
  static ObserverSlot slot;
  return slot;
}

// The observer runs outside the lock so that it may take its time or even
// replace itself; a failing observer never reaches the run.
void Notify(const ProgressInfo& info) {
  std::shared_ptr<const LiveProgress::Observer> observer;
  {
    std::lock_guard lock(Slot().mutex);
    observer = Slot().observer;
  }
  if (!observer) return;
  try {
    (*observer)(info);
  } catch (...) {
  }
}

}  // namespace

LiveProgress::LiveProgress(std::string jobId) { JobId = std::move(jobId); }

void LiveProgress::SetObserver(Observer observer) {
  auto slot = observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr;
  std::lock_guard lock(Slot().mutex);
  Slot().observer = std::move(slot);
}

void LiveProgress::Publish(bool force) {
  Notify(*this);
  const Ticks now = platform::Env::Current().Time().UtcNow();
  // A clock that was set back does not silence the record: a negative
  // interval counts as elapsed, or readers would judge the run as cut off.
  const Ticks sinceLast = now - lastAttemptUtc_;
  if (!force && attempted_ && sinceLast >= 0 && sinceLast < kPublishInterval) return;
  UpdatedUtc = now;
  lastAttemptUtc_ = now;
  attempted_ = true;
  try {
    ProgressStore::Write(*this);
  } catch (const std::exception& e) {
    Log::Write(JobId, std::string("İLERLEME KAYDI UYARISI: ") + e.what());
  }
}

}  // namespace zeva
