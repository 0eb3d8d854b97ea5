/*
 * Fakes a service controller for tests; a service counts as installed when its name is present in
 * states_, set with SetState. RunService plays the hosted service on the calling thread: it runs
 * OnStart, reports Running, then blocks on the condition variable until Stop, RequestStop or
 * RequestShutdown marks a request. It then runs OnStop or OnShutdown and reports Stopped. Handlers
 * run without the mutex held, so they may query the fake. Start and Stop on a service that is not
 * hosted only change its recorded state, and calls_ logs each step in order.
 */
#include <chrono>

#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {

[[noreturn]] void Fail(int code) { throw ZevaError("Hizmet işlemi başarısız.", code); }

}  // namespace

void FakeServiceControl::RunService(const std::string& name, ServiceHandler& handler) {
  {
    std::lock_guard lock(mutex_);
    if (states_.count(name) == 0) {
      throw ZevaError("Hizmet işlemi hizmet denetleyicisine bağlanamadı.",
                      service_errors::kNotFromController);
    }
    // A name already being hosted is refused. A failure armed by FailNextStart is consumed here as
    // well as by Start.
    if (hosted_.count(name) != 0) Fail(service_errors::kAlreadyRunning);
    if (failStart_ != 0) Fail(std::exchange(failStart_, 0));
    hosted_[name] = Request::kNone;
    states_[name] = ServiceState::kStartPending;
    calls_.push_back("OnStart:" + name);
  }
  try {
    handler.OnStart();
  } catch (...) {
    std::lock_guard lock(mutex_);
    hosted_.erase(name);
    states_[name] = ServiceState::kStopped;
    changed_.notify_all();
    throw;
  }
  Request request;
  {
    std::unique_lock lock(mutex_);
    states_[name] = ServiceState::kRunning;
    changed_.notify_all();
    // The predicate is tested before waiting, so a stop requested while OnStart ran is acted on at
    // once.
    changed_.wait(lock, [&] { return hosted_[name] != Request::kNone; });
    request = hosted_[name];
    states_[name] = ServiceState::kStopPending;
    calls_.push_back((request == Request::kShutdown ? "OnShutdown:" : "OnStop:") + name);
  }
  if (request == Request::kShutdown) {
    handler.OnShutdown();
  } else {
    handler.OnStop();
  }
  std::lock_guard lock(mutex_);
  hosted_.erase(name);
  states_[name] = ServiceState::kStopped;
  changed_.notify_all();
}

ServiceState FakeServiceControl::Query(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto found = states_.find(name);
  return found == states_.end() ? ServiceState::kNotInstalledOrUnreachable : found->second;
}

void FakeServiceControl::Start(const std::string& name) {
  std::lock_guard lock(mutex_);
  calls_.push_back("Start:" + name);
  // The call is logged before any check, so failed Starts still appear in Calls.
  if (failStart_ != 0) Fail(std::exchange(failStart_, 0));
  auto found = states_.find(name);
  if (found == states_.end()) Fail(service_errors::kDoesNotExist);
  if (found->second != ServiceState::kStopped) Fail(service_errors::kAlreadyRunning);
  found->second = ServiceState::kRunning;
}

void FakeServiceControl::Stop(const std::string& name) {
  std::lock_guard lock(mutex_);
  calls_.push_back("Stop:" + name);
  if (failStop_ != 0) Fail(std::exchange(failStop_, 0));
  auto found = states_.find(name);
  if (found == states_.end()) Fail(service_errors::kDoesNotExist);
  // Any state other than Stopped, StartPending included, accepts a stop.
  if (found->second == ServiceState::kStopped) Fail(service_errors::kNotActive);
  auto hosted = hosted_.find(name);
  if (hosted != hosted_.end()) {
    hosted->second = Request::kStop;
    changed_.notify_all();
    return;  // the hosted service reports Stopped once OnStop has returned
  }
  found->second = ServiceState::kStopped;
}

void FakeServiceControl::SetState(const std::string& name, ServiceState state) {
  std::lock_guard lock(mutex_);
  if (state == ServiceState::kNotInstalledOrUnreachable) {
    states_.erase(name);
  } else {
    states_[name] = state;
  }
}

void FakeServiceControl::FailNextStart(int code) {
  std::lock_guard lock(mutex_);
  failStart_ = code;
}

void FakeServiceControl::FailNextStop(int code) {
  std::lock_guard lock(mutex_);
  failStop_ = code;
}

void FakeServiceControl::RequestStop(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (hosted_.count(name) != 0) hosted_[name] = Request::kStop;
  changed_.notify_all();
}

void FakeServiceControl::RequestShutdown(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (hosted_.count(name) != 0) hosted_[name] = Request::kShutdown;
  changed_.notify_all();
}

// Lets a test thread wait until RunService has finished OnStart; returns false when the timeout
// passes first.
bool FakeServiceControl::WaitUntilHosted(const std::string& name, int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    auto state = states_.find(name);
    return hosted_.count(name) != 0 && state != states_.end() &&
           state->second == ServiceState::kRunning;
  });
}

std::vector<std::string> FakeServiceControl::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}


}  // namespace zeva::platform::fake
