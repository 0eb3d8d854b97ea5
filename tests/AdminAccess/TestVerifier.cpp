/*
 * Builds test verifiers with OpenSSL's PBKDF2-HMAC-SHA256, the derivation the gate's verifier
 * holds.
 */
#include "TestVerifier.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace zeva::testing {

AdminAccess::Verifier MakeVerifier(const std::string& password, int iterations) {
  AdminAccess::Verifier verifier;
  // The salt is a fixed byte pattern that wraps modulo 256, so every verifier of one password and
  // iteration count is identical.
  for (size_t i = 0; i < verifier.salt.size(); ++i)
    verifier.salt[i] = static_cast<uint8_t>(7 * i + 3);
  verifier.iterations = iterations;
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), verifier.salt.data(),
                        static_cast<int>(verifier.salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(verifier.key.size()), verifier.key.data()) != 1) {
    // Throwing keeps a test from running with an unset key.
    throw std::runtime_error("PBKDF2 failed");
  }
  return verifier;
}

}  // namespace zeva::testing
