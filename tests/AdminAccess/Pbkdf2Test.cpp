// The password check's key derivation against OpenSSL's own PBKDF2: the
// published vectors, and lengths, salts and keys around the block sizes where
// a hand-built HMAC goes wrong first.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AdminAccess/Pbkdf2.h"
#include "Common/Text.h"

namespace zeva::testing {
namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
  return ToLowerHex(bytes.data(), bytes.size());
}

std::vector<uint8_t> Ours(const std::string& password, const std::string& salt, uint32_t iterations,
                          size_t length) {
  std::vector<uint8_t> out(length);
  AdminCrypto::Pbkdf2Sha256(password, reinterpret_cast<const uint8_t*>(salt.data()), salt.size(),
                            iterations, out.data(), out.size());
  return out;
}

std::vector<uint8_t> OpenSsl(const std::string& password, const std::string& salt,
                             uint32_t iterations, size_t length) {
  std::vector<uint8_t> out(length);
  EXPECT_EQ(1, PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                 reinterpret_cast<const uint8_t*>(salt.data()),
                                 static_cast<int>(salt.size()), static_cast<int>(iterations),
                                 EVP_sha256(), static_cast<int>(length), out.data()));
  return out;
}

TEST(Pbkdf2Sha256, PublishedVectors) {
  // RFC 7914, section 11.
  EXPECT_EQ(Hex(Ours("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(Hex(Ours("Password", "NaCl", 80000, 64)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(Pbkdf2Sha256, AgreesWithOpenSslAroundBlockSizes) {
  const std::string turkish = "Test-Şifre-çğıİöşü 2.1.5";
  struct Case {
    std::string password;
    std::string salt;
    uint32_t iterations;
    size_t length;
  };
  const std::vector<Case> cases = {
      {turkish, std::string(32, '\x5a'), 1000, 32},          // the verifier's shape
      {"", "salt", 3, 32},                                   // empty password
      {std::string(63, 'k'), "s", 2, 32},                    // key just under a block
      {std::string(64, 'k'), "s", 2, 32},                    // key of exactly one block
      {std::string(65, 'k'), "s", 2, 32},                    // key hashed first
      {std::string(200, 'k'), std::string(55, 't'), 5, 33},  // salt + counter fill a block
      {"p", std::string(56, 't'), 5, 31},                    // salt + counter cross a block
      {"p", std::string(130, 't'), 2, 97},                   // long salt, four output blocks
      {"p", "", 7, 1},                                       // empty salt, one byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("password " + std::to_string(c.password.size()) + " B, salt " +
                 std::to_string(c.salt.size()) + " B, length " + std::to_string(c.length));
    EXPECT_EQ(Hex(Ours(c.password, c.salt, c.iterations, c.length)),
              Hex(OpenSsl(c.password, c.salt, c.iterations, c.length)));
  }
}

}  // namespace
}  // namespace zeva::testing
