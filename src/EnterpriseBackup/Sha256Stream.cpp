/*
 * Wraps an OpenSSL EVP digest context set to SHA-256 that the constructor creates and initialises.
 * Update feeds it bytes, and FinishUpper finalises it and returns uppercase hex. Every OpenSSL
 * failure throws ZevaError with one message.
 */
#include "EnterpriseBackup/Sha256Stream.h"

#include <openssl/evp.h>

#include "Common/Error.h"
#include "Common/Text.h"

namespace zeva::EnterpriseBackup {
namespace {
const char* const kDigestFailed = "SHA-256 hesaplanamadı.";
}

struct Sha256Stream::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
    throw ZevaError(kDigestFailed);
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Update(const void* data, size_t size) {
  // A zero-length piece is skipped without calling OpenSSL, so an empty read at the end of a
  // stream costs nothing.
  if (size > 0 && EVP_DigestUpdate(state_->context, data, size) != 1) throw ZevaError(kDigestFailed);
}

std::string Sha256Stream::FinishUpper() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1) throw ZevaError(kDigestFailed);
  return UpperInvariant(ToLowerHex(digest, length));
}

}  // namespace zeva::EnterpriseBackup
