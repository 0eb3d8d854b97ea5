/*
 * Tests the password dialog for scripts. RunScriptPasswordPrompt prints a label, then up to five
 * prompts read from the fake console, each answer checked through ScriptPasswordTries. That
 * counter is separate from the gate's lockout, so a fifth wrong answer cancels the dialog without
 * locking the gate.
 */
#include <gtest/gtest.h>

#include "AdminAccess/ScriptPassword.h"
#include "Platform/fake/FakeEnv.h"
#include "TestVerifier.h"

namespace zeva {
namespace {

const std::string kPassword = "Kurulum-Şifresi-çğıİöşü";
const std::string kLabel = "Kurulum/güncelleme/kaldırma için yönetici şifresini girin.\n";
const std::string kPrompt = "Yönetici şifresi: ";
const std::string kWrong = "Şifre hatalı.\n";
const std::string kCancelled = "Çok fazla hatalı deneme. İşlem iptal edildi.\n";

// Each attempt's text as typed keys, each followed by Enter.
std::string Typed(std::initializer_list<std::string> attempts) {
  std::string text;
  for (const std::string& attempt : attempts) text += attempt + "\n";
  return text;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(ScriptPasswordPrompt, FiveTriesPerDialogThenCancelledWithoutLockout) {
  struct Case {
    const char* name;
    std::string password;
    std::string keys;
    bool accepted;
    std::string err;
  };
  const std::string longPassword = Repeat("ş", 300);  // beyond the window gate's 256
  // Each answer ends its prompt line with a newline, and a wrong answer adds the wrong text. The
  // fifth wrong answer gives the cancel text instead and ends the dialog, so the right sixth
  // answer is never read. An empty answer counts as wrong, and the 300-character password shows
  // there is no 256-character cap here.
  const Case cases[] = {
      {"right at once", kPassword, Typed({kPassword}), true, kLabel + kPrompt + "\n"},
      {"four wrong, then right", kPassword, Typed({"a", "b", "", "d", kPassword}), true,
       kLabel + Repeat(kPrompt + "\n" + kWrong, 4) + kPrompt + "\n"},
      {"five wrong: cancelled, the sixth is never asked", kPassword,
       Typed({"a", "b", "c", "d", "e", kPassword}), false,
       kLabel + Repeat(kPrompt + "\n" + kWrong, 4) + kPrompt + "\n" + kCancelled},
      {"no length limit of the window gate", longPassword, Typed({longPassword}), true,
       kLabel + kPrompt + "\n"},
  };
  for (const Case& c : cases) {
    AdminAccess access(testing::MakeVerifier(c.password), [] { return Ticks{0}; });
    platform::fake::FakeEnv env;
    platform::Env::Scope scope(env);
    env.console.SetTypedText(c.keys);
    EXPECT_EQ(RunScriptPasswordPrompt(access), c.accepted) << c.name;
    EXPECT_EQ(env.console.ErrText(), c.err) << c.name;
    EXPECT_EQ(env.console.OutText(), "") << c.name;
    // Every key reader opened is also closed, whatever the outcome.
    EXPECT_EQ(env.console.KeyReadersOpened(), env.console.KeyReadersClosed()) << c.name;
  }
}

TEST(ScriptPasswordPrompt, WithoutATerminalItAnswersFalseAtOnce) {
  AdminAccess access(testing::MakeVerifier(kPassword), [] { return Ticks{0}; });
  platform::fake::FakeEnv env;
  platform::Env::Scope scope(env);
  env.console.SetKeysUnavailable();
  EXPECT_FALSE(RunScriptPasswordPrompt(access));
  // The label and prompt are written before the console is found missing.
  EXPECT_EQ(env.console.ErrText(), kLabel + kPrompt + "\nEtkileşimli konsol gerekli.\n");
}

TEST(ScriptPasswordTries, TheDialogsCountIsItsOwnAndLeavesTheGateUnlocked) {
  // The clock stays at zero, so a lockout could never expire; the final Attempt succeeding shows
  // the gate was never locked.
  AdminAccess access(testing::MakeVerifier(kPassword), [] { return Ticks{0}; });
  ScriptPasswordTries first(access);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(first.Try("yanlış"), ScriptPasswordTries::Outcome::kWrong);
  EXPECT_EQ(first.Try("yanlış"), ScriptPasswordTries::Outcome::kCancelled);
  // A new dialog starts again, and the window gate of the process is not locked.
  ScriptPasswordTries second(access);
  EXPECT_EQ(second.Try(kPassword), ScriptPasswordTries::Outcome::kAccepted);
  EXPECT_TRUE(access.Attempt(kPassword));
}

}  // namespace
}  // namespace zeva
