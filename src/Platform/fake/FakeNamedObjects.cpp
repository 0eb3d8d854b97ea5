/*
 * Simulates named mutexes and events in one table keyed by name, guarded by one mutex. A Mutex or
 * Listener handle carries only the name and calls back into FakeNamedObjects, so the table must
 * outlive every handle. A Mutex handle's own address serves as its owner identity. A mutex is free
 * when it has no owner handle and is not marked as held by another process; HoldElsewhere,
 * ReleaseElsewhere and AbandonElsewhere set that mark for tests. Events count their listeners and
 * keep one set flag, which a TryTake clears.
 */
#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {

class FakeNamedObjects::Mutex : public NamedMutex {
 public:
  Mutex(FakeNamedObjects& objects, std::string name)
      : objects_(objects), name_(std::move(name)) {}
  // Destruction releases quietly and fully, whatever the recursion count, and does nothing if this
  // handle does not own the mutex.
  ~Mutex() override { objects_.Release(name_, this, true); }
  WaitResult Wait(int timeoutMs) override { return objects_.Wait(name_, this, timeoutMs); }
  void Release() override { objects_.Release(name_, this, false); }

 private:
  FakeNamedObjects& objects_;
  std::string name_;
};

class FakeNamedObjects::Listener : public EventListener {
 public:
  Listener(FakeNamedObjects& objects, std::string name)
      : objects_(objects), name_(std::move(name)) {}
  ~Listener() override { objects_.DropListener(name_); }
  bool TryTake() override { return objects_.TakeEvent(name_); }

 private:
  FakeNamedObjects& objects_;
  std::string name_;
};

FakeNamedObjects::FakeNamedObjects(FakeClock& clock) : clock_(clock) {}
FakeNamedObjects::~FakeNamedObjects() = default;

std::unique_ptr<NamedMutex> FakeNamedObjects::OpenMutex(const std::string& name) {
  // Creates no state and waits for nothing; ownership starts only with Wait.
  return std::make_unique<Mutex>(*this, name);
}

std::unique_ptr<NamedMutex> FakeNamedObjects::CreateOwnedMutex(const std::string& name,
                                                               bool& existed) {
  std::lock_guard lock(mutex_);
  MutexState& m = mutexes_[name];
  // An abandoned mutex with no owner counts as free: the creator takes it, and the flag is cleared
  // without being reported.
  existed = m.owner != nullptr || m.heldElsewhere;
  if (existed) return nullptr;
  auto handle = std::make_unique<Mutex>(*this, name);
  m.owner = handle.get();
  m.recursion = 1;
  m.abandoned = false;
  return handle;
}

bool FakeNamedObjects::MutexExists(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = mutexes_.find(name);
  return it != mutexes_.end() && (it->second.owner != nullptr || it->second.heldElsewhere);
}

NamedMutex::WaitResult FakeNamedObjects::Wait(const std::string& name, const void* handle,
                                              int timeoutMs) {
  {
    std::lock_guard lock(mutex_);
    MutexState& m = mutexes_[name];
    // The owning handle re-enters, so two Waits need two Releases before another handle can take
    // the mutex.
    if (m.owner == handle) {
      ++m.recursion;
      return NamedMutex::WaitResult::kAcquired;
    }
    if (m.owner == nullptr && !m.heldElsewhere) {
      m.owner = handle;
      m.recursion = 1;
      // Only the first acquirer after AbandonElsewhere sees kAbandoned; it then owns the mutex
      // just as after kAcquired.
      if (m.abandoned) {
        m.abandoned = false;
        return NamedMutex::WaitResult::kAbandoned;
      }
      return NamedMutex::WaitResult::kAcquired;
    }
  }
  // Never blocks. A wait that cannot succeed moves the fake clock forward by the whole timeout
  // instead, so code measuring elapsed time sees it pass; a zero timeout leaves the clock alone.
  if (timeoutMs > 0) clock_.Advance(timeoutMs * (kTicksPerSecond / 1000));
  return NamedMutex::WaitResult::kTimeout;
}

void FakeNamedObjects::Release(const std::string& name, const void* handle, bool quiet) {
  std::lock_guard lock(mutex_);
  auto it = mutexes_.find(name);
  if (it == mutexes_.end() || it->second.owner != handle) {
    if (quiet) return;
    throw ZevaError(SystemMessage(kNotOwner), kNotOwner);
  }
  MutexState& m = it->second;
  if (quiet || --m.recursion == 0) {
    m.owner = nullptr;
    m.recursion = 0;
  }
}

void FakeNamedObjects::HoldElsewhere(const std::string& name) {
  std::lock_guard lock(mutex_);
  MutexState& m = mutexes_[name];
  m.heldElsewhere = true;
  m.abandoned = false;
}

void FakeNamedObjects::ReleaseElsewhere(const std::string& name) {
  std::lock_guard lock(mutex_);
  mutexes_[name].heldElsewhere = false;
}

void FakeNamedObjects::AbandonElsewhere(const std::string& name) {
  std::lock_guard lock(mutex_);
  MutexState& m = mutexes_[name];
  m.heldElsewhere = false;
  m.abandoned = true;
}

std::unique_ptr<EventListener> FakeNamedObjects::CreateEvent(const std::string& name) {
  std::lock_guard lock(mutex_);
  ++events_[name].listeners;
  return std::make_unique<Listener>(*this, name);
}

bool FakeNamedObjects::SetEvent(const std::string& name) {
  std::lock_guard lock(mutex_);
  EventState& e = events_[name];
  ++e.setCalls;
  // Counted even when refused: with no listener, or after DenyEvent, the event stays unset and
  // false is returned.
  if (e.denied || e.listeners == 0) return false;
  e.set = true;
  return true;
}

bool FakeNamedObjects::TakeEvent(const std::string& name) {
  std::lock_guard lock(mutex_);
  EventState& e = events_[name];
  bool wasSet = e.set;
  e.set = false;
  return wasSet;
}

void FakeNamedObjects::DropListener(const std::string& name) {
  std::lock_guard lock(mutex_);
  EventState& e = events_[name];
  // When the last listener goes, the event is reset, so a set made while someone listened is not
  // seen by a later CreateEvent.
  if (--e.listeners <= 0) {
    e.listeners = 0;
    e.set = false;
  }
}

void FakeNamedObjects::DenyEvent(const std::string& name, bool denied) {
  std::lock_guard lock(mutex_);
  events_[name].denied = denied;
}

bool FakeNamedObjects::EventIsSet(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = events_.find(name);
  return it != events_.end() && it->second.set;
}

int FakeNamedObjects::SetEventCalls(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = events_.find(name);
  return it == events_.end() ? 0 : it->second.setCalls;
}

}  // namespace zeva::platform::fake
