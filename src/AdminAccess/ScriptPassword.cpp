/*
 * Counts the tries of the maintenance password dialog and runs its terminal front end. The label
 * is printed once, then each round opens a key reader, reads hidden text into a fresh SecretText,
 * closes the reader, and asks ScriptPasswordTries for an outcome and its hint. The count is held
 * by one ScriptPasswordTries, so it spans every round.
 */
#include "AdminAccess/ScriptPassword.h"

#include <memory>

#include "AdminAccess/HiddenInput.h"
#include "AdminAccess/SecretText.h"
#include "Platform/Platform.h"

namespace zeva {

ScriptPasswordTries::Outcome ScriptPasswordTries::Try(std::string_view text) {
  ++tries_;
  if (access_.Check(text)) return Outcome::kAccepted;
  // The count rises before the check, so with kMaxTries at 5 the fifth wrong try returns
  // kCancelled rather than kWrong.
  return tries_ >= kMaxTries ? Outcome::kCancelled : Outcome::kWrong;
}

std::string ScriptPasswordTries::HintFor(Outcome outcome) {
  switch (outcome) {
    case Outcome::kAccepted: return std::string();
    case Outcome::kWrong: return "Şifre hatalı.";
    case Outcome::kCancelled: return "Çok fazla hatalı deneme. İşlem iptal edildi.";
  }
  return std::string();
}

bool RunScriptPasswordPrompt(const AdminAccess& access) {
  platform::Console& console = platform::Env::Current().Terminal();
  console.Err(std::string(kScriptPasswordLabel) + "\n");
  ScriptPasswordTries tries(access);
  for (;;) {
    console.Err("Yönetici şifresi: ");
    std::unique_ptr<platform::KeyReader> keys = console.OpenKeys();
    if (!keys) {
      console.Err("\nEtkileşimli konsol gerekli.\n");
      return false;
    }
    // A new buffer for each try; its destructor wipes it when the round ends.
    SecretText typed(ScriptPasswordTries::kMaxTypedChars);
    ReadHiddenText(*keys, typed);
    keys.reset();  // echo back on before anything else is written
    console.Err("\n");
    ScriptPasswordTries::Outcome outcome = tries.Try(typed.View());
    if (outcome == ScriptPasswordTries::Outcome::kAccepted) return true;
    console.Err(ScriptPasswordTries::HintFor(outcome) + "\n");
    if (outcome == ScriptPasswordTries::Outcome::kCancelled) return false;
  }
}

}  // namespace zeva
