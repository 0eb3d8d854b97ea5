/*
 * Tests the password gate. Check compares a typed text against a verifier, ParseVerifier reads the
 * salt:key hex text, and Attempt with LockMessage counts wrong tries against an injected clock.
 * The clock is a lambda returning Ticks, so lockout tests move time by changing one member instead
 * of waiting.
 */
#include <AdminAccess/AdminVerifier.h>
#include <gtest/gtest.h>

#include "AdminAccess/AdminAccess.h"
#include "TestVerifier.h"

namespace zeva {
namespace {

using testing::kTestPassword;
using testing::MakeVerifier;

constexpr const char* kWrong = "Şifre hatalı.";
constexpr const char* kLocked = "Çok fazla hatalı deneme. Beş dakika sonra yeniden deneyin.";
const std::string kPassword = "Doğru-Şifre-çğıİöşü";

// Check compares the exact UTF-8 bytes, with no trimming, no case folding and no mapping of
// Turkish letters, so each near miss below is refused.
TEST(AdminAccessCheck, AcceptsOnlyTheExactUtf8Text) {
  AdminAccess access(MakeVerifier(kPassword), [] { return Ticks{0}; });
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {kPassword, true},
      {"", false},
      {"yanlış", false},
      {"Doğru-Şifre-çğıİöş", false},   // one character short
      {kPassword + " ", false},        // trailing blank
      {"doğru-şifre-çğıiöşü", false},  // other letter case
      {"Dogru-Sifre-cgiIosu", false},  // Turkish letters folded to ASCII
      {"Doğru-Şifre-çğiİöşü", false},  // dotted i for dotless ı
  };
  for (const Case& c : cases) {
    EXPECT_EQ(access.Check(c.text), c.accepted) << c.text;
  }
}

TEST(AdminAccessCheck, BuiltInVerifierAcceptsTheTestPasswordAtFullCost) {
  AdminAccess::Verifier builtIn;
  // The built-in verifier text is compiled in; at 350,000 iterations each Check here pays the full
  // cost of one derivation.
  ASSERT_TRUE(AdminAccess::ParseVerifier(ZEVA_ADMIN_VERIFIER_TEXT, builtIn));
  EXPECT_EQ(builtIn.iterations, 350'000);
  AdminAccess access(builtIn, [] { return Ticks{0}; });
  EXPECT_TRUE(access.Check(kTestPassword));
  EXPECT_FALSE(access.Check("Test-Sifre-cgiIosu 2.1.5"));
}

TEST(AdminAccessParseVerifier, AcceptsOnlySaltColonKeyInHex) {
  const std::string salt(64, 'a');
  // Hex digits of either case are accepted; key[10] is the pair at hex offset 20, "AA".
  const std::string key = "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff";
  AdminAccess::Verifier parsed;
  ASSERT_TRUE(AdminAccess::ParseVerifier(salt + ":" + key, parsed));
  EXPECT_EQ(parsed.salt[0], 0xAA);
  EXPECT_EQ(parsed.key[0], 0x00);
  EXPECT_EQ(parsed.key[10], 0xAA);
  EXPECT_EQ(parsed.key[31], 0xFF);

  // Refused: empty text, no key, a key one byte short or one byte long, a wrong separator, a
  // leading blank, and a non-hex digit in the salt or in the key.
  const std::string bad[] = {
      "",
      salt,
      salt + ":" + key.substr(2),
      salt + ":" + key + "00",
      salt + ";" + key,
      " " + salt + ":" + key.substr(1),
      std::string(63, 'a') + "g:" + key,
      salt + ":" + key.substr(0, 63) + "-",
  };
  for (const std::string& text : bad) {
    AdminAccess::Verifier untouched;
    // A sentinel byte shows that a failed parse writes nothing into the output.
    untouched.salt[0] = 0x42;
    EXPECT_FALSE(AdminAccess::ParseVerifier(text, untouched)) << text;
    EXPECT_EQ(untouched.salt[0], 0x42) << "changed on failure: " << text;
  }
}

// A lockout clock the test moves by hand.
class AdminAccessLockout : public ::testing::Test {
 protected:
  Ticks now = 638'000'000'000'000'000;
  // The lambda captures this, so it reads now at each call and the tests move the clock by
  // assigning to it.
  AdminAccess access{MakeVerifier(kPassword), [this] { return now; }};

  void FailTimes(int times, const std::string& text = "yanlış") {
    for (int i = 0; i < times; ++i) ASSERT_FALSE(access.Attempt(text));
  }
};

TEST_F(AdminAccessLockout, FiveWrongTriesLockEvenTheRightPasswordForFiveMinutes) {
  FailTimes(4);
  // After four wrong tries LockMessage still gives the plain wrong-password text; the fifth
  // switches it to the lock text.
  EXPECT_EQ(access.LockMessage(), kWrong);
  FailTimes(1);
  EXPECT_EQ(access.LockMessage(), kLocked);

  // One tick before the lockout ends, even the right password is refused; at exactly kLockout it
  // is accepted.
  now += AdminAccess::kLockout - 1;
  EXPECT_FALSE(access.Attempt(kPassword));
  EXPECT_EQ(access.LockMessage(), kLocked);

  now += 1;
  EXPECT_EQ(access.LockMessage(), kWrong);
  EXPECT_TRUE(access.Attempt(kPassword));
}

TEST_F(AdminAccessLockout, TriesDuringTheLockoutNeitherCountNorExtendIt) {
  FailTimes(5);
  // Four minutes in, seven more wrong tries are made; one more minute then ends the first lockout,
  // which shows those tries neither counted toward a new one nor pushed its end back.
  now += 4 * kTicksPerMinute;
  FailTimes(7);  // refused without counting
  now += kTicksPerMinute;
  EXPECT_TRUE(access.Attempt(kPassword));
}

TEST_F(AdminAccessLockout, AfterTheLockoutTheCountStartsAgainFromZero) {
  FailTimes(5);
  // Once the lockout has passed, four new failures stay below the limit of five.
  now += AdminAccess::kLockout;
  FailTimes(4);
  EXPECT_EQ(access.LockMessage(), kWrong);
  EXPECT_TRUE(access.Attempt(kPassword));
}

TEST_F(AdminAccessLockout, ASuccessResetsTheCount) {
  FailTimes(4);
  EXPECT_TRUE(access.Attempt(kPassword));
  FailTimes(4);
  EXPECT_EQ(access.LockMessage(), kWrong);
  EXPECT_TRUE(access.Attempt(kPassword));
}

TEST_F(AdminAccessLockout, EmptyTextIsAWrongPasswordThatCounts) {
  // The empty text counts as a wrong try like any other.
  FailTimes(5, "");
  EXPECT_EQ(access.LockMessage(), kLocked);
  EXPECT_FALSE(access.Attempt(kPassword));
}

}  // namespace
}  // namespace zeva
