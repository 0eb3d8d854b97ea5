#include "AdminAccess/Pbkdf2.h"

// SHA256_Transform compresses one block on a given state, which is what the
// iteration loop needs; EVP offers no such call. It is kept by OpenSSL 3 as
// a deprecated low-level function.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "Common/Error.h"

namespace zeva::AdminCrypto {
namespace {

constexpr size_t kBlock = SHA256_CBLOCK;          // 64
constexpr size_t kDigest = SHA256_DIGEST_LENGTH;  // 32
using Digest = std::array<uint8_t, kDigest>;

[[noreturn]] void Fail() { throw ZevaError("Şifre doğrulanamadı: anahtar türetme başarısız."); }

// The state of SHA-256 after one block: the HMAC key XOR ipad or opad.
SHA256_CTX AbsorbPad(const uint8_t (&key)[kBlock], uint8_t pad) {
  uint8_t block[kBlock];
  for (size_t i = 0; i < kBlock; ++i) block[i] = static_cast<uint8_t>(key[i] ^ pad);
  SHA256_CTX context;
  if (SHA256_Init(&context) != 1 || SHA256_Update(&context, block, kBlock) != 1) Fail();
  OPENSSL_cleanse(block, sizeof block);
  return context;
}

// SHA-256 of (an absorbed key block || 32 message bytes): one more block
// holding the message, the 0x80 marker and the length of 96 bytes in bits.
// The marker and length never change, so the block is laid out once.
class Finisher {
 public:
  Finisher() {
    block_[kDigest] = 0x80;
    constexpr uint64_t kBits = (kBlock + kDigest) * 8;
    for (int i = 0; i < 8; ++i) block_[kBlock - 1 - i] = static_cast<uint8_t>(kBits >> (8 * i));
  }
  ~Finisher() {
    OPENSSL_cleanse(block_, sizeof block_);
    OPENSSL_cleanse(&context_, sizeof context_);
  }
  Finisher(const Finisher&) = delete;
  Finisher& operator=(const Finisher&) = delete;

  void Run(const SHA256_CTX& absorbed, const uint8_t* message, uint8_t* out) {
    std::memcpy(block_, message, kDigest);
    std::memcpy(context_.h, absorbed.h, sizeof context_.h);
    SHA256_Transform(&context_, block_);
    for (size_t i = 0; i < 8; ++i) {
      out[4 * i] = static_cast<uint8_t>(context_.h[i] >> 24);
      out[4 * i + 1] = static_cast<uint8_t>(context_.h[i] >> 16);
      out[4 * i + 2] = static_cast<uint8_t>(context_.h[i] >> 8);
      out[4 * i + 3] = static_cast<uint8_t>(context_.h[i]);
    }
  }

 private:
  uint8_t block_[kBlock] = {};
  SHA256_CTX context_{};
};

}  // namespace

void Pbkdf2Sha256(std::string_view password, const uint8_t* salt, size_t saltLength,
                  uint32_t iterations, uint8_t* out, size_t length) {
  if (iterations == 0) Fail();
  // HMAC: a key longer than a block is replaced by its digest.
  uint8_t key[kBlock] = {};
  if (password.size() > kBlock) {
    if (SHA256(reinterpret_cast<const uint8_t*>(password.data()), password.size(), key) == nullptr)
      Fail();
  } else {
    std::memcpy(key, password.data(), password.size());
  }
  const SHA256_CTX inner = AbsorbPad(key, 0x36);
  const SHA256_CTX outer = AbsorbPad(key, 0x5c);
  OPENSSL_cleanse(key, sizeof key);

  Finisher finish;
  Digest u{}, t{}, innerDigest{};
  for (uint32_t blockIndex = 1; length > 0; ++blockIndex) {
    // U1 = HMAC(password, salt || INT(blockIndex)); the salt may be any length.
    SHA256_CTX first = inner;
    const uint8_t counter[4] = {
        static_cast<uint8_t>(blockIndex >> 24), static_cast<uint8_t>(blockIndex >> 16),
        static_cast<uint8_t>(blockIndex >> 8), static_cast<uint8_t>(blockIndex)};
    if (SHA256_Update(&first, salt, saltLength) != 1 || SHA256_Update(&first, counter, 4) != 1 ||
        SHA256_Final(innerDigest.data(), &first) != 1)
      Fail();
    finish.Run(outer, innerDigest.data(), u.data());
    t = u;
    for (uint32_t i = 1; i < iterations; ++i) {
      finish.Run(inner, u.data(), innerDigest.data());
      finish.Run(outer, innerDigest.data(), u.data());
      for (size_t k = 0; k < kDigest; ++k) t[k] ^= u[k];
    }
    const size_t take = std::min(length, kDigest);
    std::memcpy(out, t.data(), take);
    out += take;
    length -= take;
  }
  OPENSSL_cleanse(u.data(), u.size());
  OPENSSL_cleanse(t.data(), t.size());
  OPENSSL_cleanse(innerDigest.data(), innerDigest.size());
}

}  // namespace zeva::AdminCrypto
