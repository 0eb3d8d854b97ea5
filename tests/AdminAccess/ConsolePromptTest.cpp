/*
 * Tests RequireConsole, which writes a prompt to the error stream, reads keys from the fake
 * console while echo is off and passes the line to the gate. Each case runs inside a FakeEnv made
 * current by Env::Scope. The checks cover the error text, that nothing goes to standard output,
 * and that the key reader is closed once. Keys are edited per UTF-8 character up to 256
 * characters, and the gate's lockout is applied before the typed text is checked.
 */
#include <gtest/gtest.h>

#include "AdminAccess/AdminAccess.h"
#include "Platform/fake/FakeEnv.h"
#include "TestVerifier.h"

namespace zeva {
namespace {

using platform::Key;
using testing::MakeVerifier;

constexpr const char* kPrompt = "Yönetici şifresi: ";
const std::string kPassword = "Doğru-Şifre-çğıİöşü";

Key Char(const std::string& text) { return Key{Key::Kind::kCharacter, text}; }
Key Enter() { return Key{Key::Kind::kEnter, ""}; }
Key Backspace() { return Key{Key::Kind::kBackspace, ""}; }
Key Other() { return Key{Key::Kind::kOther, ""}; }

// Every UTF-8 character of `text` as one key.
std::vector<Key> Typed(const std::string& text) {
  std::vector<Key> keys;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    // A byte whose top two bits are 10 is a continuation byte, so it joins the key being built:
    // "ğ" (two bytes) becomes one key, and so does "€" (three bytes).
    while (i + length < text.size() && (static_cast<uint8_t>(text[i + length]) & 0xC0) == 0x80)
      ++length;
    keys.push_back(Char(text.substr(i, length)));
    i += length;
  }
  return keys;
}

std::vector<Key> Join(std::initializer_list<std::vector<Key>> parts) {
  std::vector<Key> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

std::string Repeat(const std::string& character, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += character;
  return text;
}

class ConsolePrompt : public ::testing::Test {
 protected:
  platform::fake::FakeEnv env;
  // The scope makes env the current platform for the whole test; cases that need a clean console
  // open an inner scope.
  platform::Env::Scope scope{env};
  Ticks now = 638'000'000'000'000'000;

  AdminAccess Gate(const std::string& password) {
    return AdminAccess(MakeVerifier(password), [this] { return now; });
  }
};

TEST_F(ConsolePrompt, KeysAreEditedAsWholeCharacters) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool accepted;
  };
  // Tab, escape, delete, a two-byte C1 control and a non-character key are all dropped. Input that
  // ends without Enter still submits what was typed, and keys after Enter stay unread.
  const Case cases[] = {
      {"typed and Enter", Join({Typed(kPassword), {Enter()}}), true},
      {"Backspace removes a two-byte Turkish letter whole",
       Join({Typed("Doğru-Şifre-çğıİöş"), Typed("ş"), {Backspace()}, Typed("ü"), {Enter()}}), true},
      {"Backspace removes a three-byte character whole",
       Join({Typed("Doğru-Şifre-çğıİöşü€"), {Backspace(), Enter()}}), true},
      {"Backspace on nothing does nothing",
       Join({{Backspace(), Backspace()}, Typed(kPassword), {Enter()}}), true},
      {"control characters and other keys are ignored",
       Join({Typed("Doğru"),
             {Char("\t"), Char("\x1b"), Char("\x7f"), Char("\xc2\x85"), Other()},
             Typed("-Şifre-çğıİöşü"),
             {Enter()}}),
       true},
      {"input ends without Enter", Typed(kPassword), true},
      {"nothing after Enter is read", Join({Typed(kPassword), {Enter()}, Typed("x")}), true},
      {"wrong password", Join({Typed("Doğru-Şifre-çğiİöşü"), {Enter()}}), false},
      {"only Enter", {Enter()}, false},
  };
  for (const Case& c : cases) {
    AdminAccess access = Gate(kPassword);
    // A fresh environment per case keeps each case's console text and reader counts apart.
    platform::fake::FakeEnv fresh;
    platform::Env::Scope inner(fresh);
    fresh.console.SetKeys(c.keys);
    EXPECT_EQ(access.RequireConsole(), c.accepted) << c.name;
    // Once the line is read, a newline follows the prompt; a refusal then adds the wrong-password
    // text.
    EXPECT_EQ(fresh.console.ErrText(),
              std::string(kPrompt) + "\n" + (c.accepted ? "" : "Şifre hatalı.\n"))
        << c.name;
    EXPECT_EQ(fresh.console.OutText(), "") << c.name;
    EXPECT_EQ(fresh.console.KeyReadersClosed(), 1) << c.name;
  }
}

TEST_F(ConsolePrompt, HoldsAtMost256CharactersCountedAsCharactersNotBytes) {
  // Each ğ is two bytes, so the cap of 256 characters here is 512 bytes.
  const std::string full = Repeat("ğ", 256);  // 512 bytes
  struct Case {
    const char* name;
    std::string password;
    std::vector<Key> keys;
    bool accepted;
  };
  // Of 300 ğ only 256 are kept. With 256 ğ held, the x is dropped, so that password can never be
  // typed. After a Backspace at the cap, x fills the freed place and y is dropped.
  const Case cases[] = {
      {"keys beyond 256 are dropped", full, Join({Typed(Repeat("ğ", 300)), {Enter()}}), true},
      {"a 257th character never arrives", full + "x", Join({Typed(full + "x"), {Enter()}}), false},
      {"Backspace at the cap makes room again", Repeat("ğ", 255) + "x",
       Join({Typed(Repeat("ğ", 256)), {Backspace()}, Typed("xy"), {Enter()}}), true},
  };
  for (const Case& c : cases) {
    AdminAccess access = Gate(c.password);
    env.console.SetKeys(c.keys);
    EXPECT_EQ(access.RequireConsole(), c.accepted) << c.name;
  }
}

// Echo is off before the prompt shows, so a password typed or pasted the
// moment the prompt appears is never echoed; it is back on for the answer.
TEST_F(ConsolePrompt, ThePromptAppearsOnlyOnceEchoIsOff) {
  AdminAccess access = Gate(kPassword);
  env.console.SetKeys(Join({Typed("yanlış"), {Enter()}}));
  EXPECT_FALSE(access.RequireConsole());
  // Only the prompt was written while the key reader was open, so the prompt appears after echo is
  // turned off.
  EXPECT_EQ(env.console.ErrTextWhileKeysOpen(), kPrompt);
  EXPECT_EQ(env.console.KeyReadersClosed(), 1);
}

TEST_F(ConsolePrompt, WithoutKeysItRefusesAndSaysAnInteractiveConsoleIsNeeded) {
  AdminAccess access = Gate(kPassword);
  env.console.SetKeysUnavailable();
  EXPECT_FALSE(access.RequireConsole());
  // With no key source, the message follows the prompt on the same line, with no newline for an
  // answer.
  EXPECT_EQ(env.console.ErrText(), std::string(kPrompt) + "Etkileşimli konsol gerekli.\n");

  // A program without a console does not even try to open one.
  platform::fake::FakeEnv windowed;
  platform::Env::Scope inner(windowed);
  windowed.console.SetKeys(Join({Typed(kPassword), {Enter()}}));
  // Passing false says there is no console: the prompt and message are still written, but no key
  // reader is opened, even though the fake has keys.
  EXPECT_FALSE(access.RequireConsole(false));
  EXPECT_EQ(windowed.console.ErrText(), std::string(kPrompt) + "Etkileşimli konsol gerekli.\n");
  EXPECT_EQ(windowed.console.KeyReadersOpened(), 0);
}

TEST_F(ConsolePrompt, DuringALockoutTheRightPasswordIsRefusedWithTheLockMessage) {
  AdminAccess access = Gate(kPassword);
  // Five wrong Attempts lock the gate; the clock is never moved, so it stays locked.
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(access.Attempt("yanlış"));
  env.console.SetKeys(Join({Typed(kPassword), {Enter()}}));
  EXPECT_FALSE(access.RequireConsole());
  // The typed line is still read and ended with a newline, then the lock text is shown instead of
  // the wrong-password text.
  EXPECT_EQ(
      env.console.ErrText(),
      std::string(kPrompt) + "\nÇok fazla hatalı deneme. Beş dakika sonra yeniden deneyin.\n");
}

}  // namespace
}  // namespace zeva
