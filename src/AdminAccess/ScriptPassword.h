#pragma once

// The password dialog of the maintenance steps run on their own (install,
// update, uninstall): five tries per dialog, then cancelled, with no lockout
// and no limit on the typed length beyond a generous buffer. The window and
// the terminal front end share the count and the texts here.

#include <string>
#include <string_view>

#include "AdminAccess/AdminAccess.h"

namespace zeva {

class ScriptPasswordTries {
 public:
  static constexpr int kMaxTries = 5;
  // What the terminal front end holds at most; the window's box has no limit.
  static constexpr size_t kMaxTypedChars = 16 * 1024;

  enum class Outcome { kAccepted, kWrong, kCancelled };

  explicit ScriptPasswordTries(const AdminAccess& access) : access_(access) {}

  // Counts one try and checks `text` (PBKDF2, the derived bytes wiped); the
  // fifth wrong try of this dialog cancels it.
  Outcome Try(std::string_view text);
  int Tries() const { return tries_; }

  // The hint line after a try: "Şifre hatalı.", or "Çok fazla hatalı deneme.
  // İşlem iptal edildi." when the dialog was cancelled; empty on success.
  static std::string HintFor(Outcome outcome);

 private:
  const AdminAccess& access_;
  int tries_ = 0;
};

inline constexpr const char* kScriptPasswordTitle = "Zeva Bilgisayar Yedekleme - Yetkili Girişi";
inline constexpr const char* kScriptPasswordLabel =
    "Kurulum/güncelleme/kaldırma için yönetici şifresini girin.";

// The terminal front end: the label, then "Yönetici şifresi: " read without
// echo, the hint line after each wrong try, at most five tries. False at
// once, with "Etkileşimli konsol gerekli.", when no keys can be read (input
// is no terminal), so a script never waits.
bool RunScriptPasswordPrompt(const AdminAccess& access);

}  // namespace zeva
