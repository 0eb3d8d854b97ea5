/*
 * Checks the administrator password. A verifier of salt and key is parsed from text, the typed
 * password is derived with PBKDF2-SHA256, and every key byte is compared. Process builds one
 * shared instance from the verifier built into the program and the platform clock. Attempt adds a
 * lockout counted under a mutex, and RequireConsole reads the password without echo and reports
 * the outcome on the console's error stream.
 */
#include "AdminAccess/AdminAccess.h"

#include <AdminAccess/AdminVerifier.h>
#include <openssl/crypto.h>

#include "AdminAccess/HiddenInput.h"
#include "AdminAccess/Pbkdf2.h"
#include "AdminAccess/SecretText.h"
#include "Common/Error.h"
#include "Platform/Platform.h"

namespace zeva {
namespace {

constexpr const char* kWrongPassword = "Şifre hatalı.";
constexpr const char* kLockedOut = "Çok fazla hatalı deneme. Beş dakika sonra yeniden deneyin.";
constexpr const char* kPrompt = "Yönetici şifresi: ";
constexpr const char* kNoConsole = "Etkileşimli konsol gerekli.";

// Overwrites the derived key on every way out of Check, exceptions included.
struct DerivedKey {
  std::array<uint8_t, 32> bytes{};
  ~DerivedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts exactly 64 hex digits of either case, high digit first, so "0aFF" gives bytes 0x0A and
// 0xFF. On a bad digit it returns false with out partly written.
bool ParseHex32(std::string_view hex, std::array<uint8_t, 32>& out) {
  if (hex.size() != 64) return false;
  for (size_t i = 0; i < 32; ++i) {
    int high = HexDigit(hex[2 * i]);
    int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

AdminAccess::Verifier BuiltInVerifier() {
  AdminAccess::Verifier verifier;
  if (!AdminAccess::ParseVerifier(ZEVA_ADMIN_VERIFIER_TEXT, verifier)) {
    // Fail closed: a build with a damaged verifier lets nobody in.
    throw ZevaError("Yönetici şifresi doğrulayıcısı bu yapıda geçersiz.");
  }
  return verifier;
}

}  // namespace

AdminAccess::AdminAccess(const Verifier& verifier, std::function<Ticks()> utcNow)
    : verifier_(verifier), utcNow_(std::move(utcNow)) {}

AdminAccess& AdminAccess::Process() {
  // A function-local static: the verifier is parsed once, on first use. If that throws, the next
  // call tries the initialization again.
  static AdminAccess instance(BuiltInVerifier(),
                              [] { return platform::Env::Current().Time().UtcNow(); });
  return instance;
}

bool AdminAccess::ParseVerifier(std::string_view text, Verifier& out) {
  // The layout is 64 hex digits of salt, a colon at index 64, then 64 hex digits of key, 129
  // characters in all. It parses into a local, so out changes only when both halves parse.
  if (text.size() != 129 || text[64] != ':') return false;
  Verifier parsed;
  if (!ParseHex32(text.substr(0, 64), parsed.salt) || !ParseHex32(text.substr(65), parsed.key)) {
    return false;
  }
  out = parsed;
  return true;
}

bool AdminAccess::Check(std::string_view text) const {
  // An empty password is refused before any key derivation.
  if (text.empty()) return false;
  DerivedKey derived;
  AdminCrypto::Pbkdf2Sha256(text, verifier_.salt.data(), verifier_.salt.size(),
                            static_cast<uint32_t>(verifier_.iterations), derived.bytes.data(),
                            derived.bytes.size());
  // Every byte pair is compared so that the time taken says nothing about
  // where the first difference lies.
  uint8_t difference = 0;
  for (size_t i = 0; i < derived.bytes.size(); ++i) {
    difference |= static_cast<uint8_t>(derived.bytes[i] ^ verifier_.key[i]);
  }
  return difference == 0;
}

bool AdminAccess::Attempt(std::string_view text) {
  std::lock_guard<std::mutex> lock(guard_);
  Ticks now = utcNow_();
  // While locked, tries are refused without a check and do not count toward a new lockout.
  if (now < lockedUntilUtc_) return false;
  bool accepted = Check(text);
  if (accepted) {
    failedAttempts_ = 0;
    lockedUntilUtc_ = kMinTime;
  } else if (++failedAttempts_ >= kMaxFailures) {
    failedAttempts_ = 0;
    lockedUntilUtc_ = now + kLockout;
  }
  return accepted;
}

std::string AdminAccess::LockMessage() {
  std::lock_guard<std::mutex> lock(guard_);
  return utcNow_() < lockedUntilUtc_ ? kLockedOut : kWrongPassword;
}

bool AdminAccess::RequireConsole() { return RequireConsole(true); }

bool AdminAccess::RequireConsole(bool consoleCanReadKeys) {
  platform::Console& console = platform::Env::Current().Terminal();
  // Echo goes off before the prompt shows: what is typed (or pasted) as soon
  // as the prompt appears is never echoed.
  std::unique_ptr<platform::KeyReader> keys;
  if (consoleCanReadKeys) keys = console.OpenKeys();
  console.Err(kPrompt);
  if (!keys) {
    console.Err(std::string(kNoConsole) + "\n");
    return false;
  }

  SecretText typed(kMaxConsoleChars);
  ReadHiddenText(*keys, typed);
  keys.reset();  // the terminal echoes again before anything else is written

  console.Err("\n");
  if (Attempt(typed.View())) return true;
  // LockMessage tells a lockout, including one that this attempt has just started, apart from a
  // plain wrong password.
  console.Err(LockMessage() + "\n");
  return false;
}

}  // namespace zeva
