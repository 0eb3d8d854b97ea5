/*
 * Seals and unseals byte blobs with AES-256-GCM under the machine key. Each call loads its own
 * MachineKey, so the key is wiped when the call returns. Seal builds the layout described below in
 * one preallocated vector. Unseal checks length and version before touching the key, then splits
 * the same layout apart. OpenSSL failures while sealing become an internal error; any failure
 * while unsealing, a wrong tag included, becomes ThrowSealRefused.
 */
#include "Platform/linux/MachineSealer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "Common/Error.h"
#include "Platform/linux/MachineKey.h"

namespace zeva::platform::linux_impl {
namespace {

// Blob: version byte, 12-byte random nonce, AES-256-GCM ciphertext (as long
// as the plain bytes), 16-byte tag. The entropy is the additional
// authenticated data, so a blob opens only with the entropy it was made with.
constexpr uint8_t kVersion = 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// 1 + 12 + 16 = 29 bytes; for example, 10 plain bytes give a 39-byte blob.
constexpr size_t kOverhead = 1 + kNonceSize + kTagSize;
constexpr int kInternalError = static_cast<int>(0x80090020u);  // NTE_FAIL

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

[[noreturn]] void ThrowInternal() { throw ZevaError("Bir iç hata oluştu.", kInternalError); }

CipherContext NewContext() {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) ThrowInternal();
  return ctx;
}

bool AddEntropy(EVP_CIPHER_CTX* ctx, const std::string& entropy, bool encrypt) {
  // Empty entropy is skipped by both Seal and Unseal, so the two agree on the authenticated data.
  if (entropy.empty()) return true;
  int ignored = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(entropy.data());
  const int size = static_cast<int>(entropy.size());
  // A null output buffer makes the update feed additional authenticated data rather than
  // ciphertext.
  return encrypt ? EVP_EncryptUpdate(ctx, nullptr, &ignored, aad, size) == 1
                 : EVP_DecryptUpdate(ctx, nullptr, &ignored, aad, size) == 1;
}

}  // namespace

std::vector<uint8_t> MachineSealer::Seal(const std::vector<uint8_t>& plain,
                                         const std::string& entropy) {
  MachineKey key(MachineKey::Use::kSeal);
  std::vector<uint8_t> blob(kOverhead + plain.size());
  blob[0] = kVersion;
  unsigned char* nonce = blob.data() + 1;
  unsigned char* cipher = nonce + kNonceSize;
  // The tag sits right after the ciphertext, which is exactly as long as the plain bytes.
  unsigned char* tag = cipher + plain.size();
  if (RAND_bytes(nonce, kNonceSize) != 1) ThrowInternal();

  CipherContext ctx = NewContext();
  int written = 0;
  // An empty plain skips the update; Final still runs so that the tag covers the nonce and entropy
  // alone.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      !AddEntropy(ctx.get(), entropy, true) ||
      (!plain.empty() && EVP_EncryptUpdate(ctx.get(), cipher, &written, plain.data(),
                                           static_cast<int>(plain.size())) != 1) ||
      EVP_EncryptFinal_ex(ctx.get(), cipher + written, &written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1)
    ThrowInternal();
  return blob;
}

std::vector<uint8_t> MachineSealer::Unseal(const std::vector<uint8_t>& blob,
                                           const std::string& entropy) {
  // Checked before the key is loaded, so a short or foreign-version blob gets the refusal even
  // when no key file exists.
  if (blob.size() < kOverhead || blob[0] != kVersion) ThrowSealRefused();
  MachineKey key(MachineKey::Use::kUnseal);
  const unsigned char* nonce = blob.data() + 1;
  const unsigned char* cipher = nonce + kNonceSize;
  const size_t cipherSize = blob.size() - kOverhead;
  unsigned char tag[kTagSize];
  // For a 39-byte blob the ciphertext is bytes 13 to 22 and the tag is the last 16 bytes, from 23.
  std::copy(cipher + cipherSize, cipher + cipherSize + kTagSize, tag);

  std::vector<uint8_t> plain(cipherSize);
  CipherContext ctx = NewContext();
  int written = 0;
  int finalWritten = 0;
  const bool opened =
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
      AddEntropy(ctx.get(), entropy, false) &&
      (cipherSize == 0 || EVP_DecryptUpdate(ctx.get(), plain.data(), &written, cipher,
                                            static_cast<int>(cipherSize)) == 1) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &finalWritten) == 1;
  if (!opened) {
    // Bytes of a blob that failed authentication are nobody's to see.
    OPENSSL_cleanse(plain.data(), plain.size());
    ThrowSealRefused();
  }
  return plain;
}

}  // namespace zeva::platform::linux_impl
