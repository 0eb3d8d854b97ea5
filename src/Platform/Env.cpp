/*
 * Chooses the process's current Env. A Scope atomically installs one and restores the one it
 * replaced when it ends, so nested scopes must end in reverse order. With none installed, Current
 * falls back to Default(). The base-class getters below forward to Default's.
 */
#include <atomic>

#include "Platform/Platform.h"

namespace zeva::platform {
namespace {
std::atomic<Env*> g_current{nullptr};
}

Env& Env::Current() {
  Env* env = g_current.load();
  return env ? *env : Default();
}

Env::Scope::Scope(Env& env) : previous_(g_current.exchange(&env)) {}
Env::Scope::~Scope() { g_current.store(previous_); }

// An environment without a service manager of its own (a test's partial
// environment) reaches the built-in one; the built-in Env overrides this.
ServiceControl& Env::Services() { return Default().Services(); }
SecretSealer& Env::Sealer() { return Default().Sealer(); }
ShareConnections& Env::Shares() { return Default().Shares(); }
MailTransport& Env::Mail() { return Default().Mail(); }
SqlServerClient& Env::SqlServer() { return Default().SqlServer(); }

// A value outside the listed states falls through to "NotInstalledOrUnreachable".
const char* ToString(ServiceState state) {
  switch (state) {
    case ServiceState::kStopped: return "Stopped";
    case ServiceState::kStartPending: return "StartPending";
    case ServiceState::kStopPending: return "StopPending";
    case ServiceState::kRunning: return "Running";
    case ServiceState::kContinuePending: return "ContinuePending";
    case ServiceState::kPausePending: return "PausePending";
    case ServiceState::kPaused: return "Paused";
    case ServiceState::kNotInstalledOrUnreachable: return "NotInstalledOrUnreachable";
  }
  return "NotInstalledOrUnreachable";
}

}  // namespace zeva::platform
