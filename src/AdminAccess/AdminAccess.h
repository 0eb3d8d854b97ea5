#pragma once

// The administrator password gate: PBKDF2-HMAC-SHA-256 over the UTF-8 bytes of
// the typed text, compared in constant time with the deployment's verifier,
// with a per-process lockout of five minutes after five wrong tries.
//
// Thread safety: Attempt and LockMessage run under one lock; tries in one
// process never overlap.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "Common/Time.h"

namespace zeva {

class AdminAccess {
 public:
  static constexpr int Iterations = 350'000;
  static constexpr int kMaxFailures = 5;
  static constexpr Ticks kLockout = 5 * kTicksPerMinute;
  static constexpr size_t kMaxConsoleChars = 256;

  struct Verifier {
    std::array<uint8_t, 32> salt{};
    std::array<uint8_t, 32> key{};
    int iterations = Iterations;
  };

  // `utcNow` is the clock of the lockout (injectable for tests).
  AdminAccess(const Verifier& verifier, std::function<Ticks()> utcNow);

  // The state of this process, with the verifier built into the executable.
  static AdminAccess& Process();
  // "<64 hex salt>:<64 hex key>"; false when malformed.
  static bool ParseVerifier(std::string_view text, Verifier& out);

  bool Check(std::string_view text) const;
  bool Attempt(std::string_view text);
  std::string LockMessage();

  // Prompts "Yönetici şifresi: " on standard error, reads without echo, one try.
  bool RequireConsole();

 private:
  Verifier verifier_;
  std::function<Ticks()> utcNow_;
  std::mutex guard_;
  int failedAttempts_ = 0;
  Ticks lockedUntilUtc_ = kMinTime;
};

}  // namespace zeva
