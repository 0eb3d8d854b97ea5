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

  // The state of this process, with the verifier built into the executable;
  // ZevaError when that verifier is malformed (nobody gets in).
  static AdminAccess& Process();
  // "<64 hex salt>:<64 hex key>"; false when malformed.
  static bool ParseVerifier(std::string_view text, Verifier& out);

  // PBKDF2 of the UTF-8 bytes against the verifier; false for an empty text
  // (without deriving). Ignores the lockout.
  bool Check(std::string_view text) const;
  // One counted try under the lockout: refused without deriving while locked;
  // the fifth failure in a row locks for kLockout; a success resets the count.
  bool Attempt(std::string_view text);
  // "Çok fazla hatalı deneme. Beş dakika sonra yeniden deneyin." while locked,
  // else "Şifre hatalı.".
  std::string LockMessage();

  // Prompts "Yönetici şifresi: " on standard error, reads without echo, one
  // try. False for a wrong password, during a lockout, and when the console
  // cannot read keys ("Etkileşimli konsol gerekli.").
  bool RequireConsole();
  // The same prompt for a program that knows it has no console to read keys
  // from (`consoleCanReadKeys` false): the prompt ends at once with false.
  bool RequireConsole(bool consoleCanReadKeys);

 private:
  Verifier verifier_;
  std::function<Ticks()> utcNow_;
  std::mutex guard_;
  int failedAttempts_ = 0;
  Ticks lockedUntilUtc_ = kMinTime;
};

}  // namespace zeva
