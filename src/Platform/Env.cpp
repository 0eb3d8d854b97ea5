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

}  // namespace zeva::platform
