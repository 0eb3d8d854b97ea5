#pragma once

// PBKDF2-HMAC-SHA-256 (RFC 8018) with the HMAC keys absorbed once: each
// iteration costs two SHA-256 block compressions and nothing else. The
// result equals any other implementation's; only the overhead per iteration
// is gone, so the password check takes its iterations' cost, not more.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zeva::AdminCrypto {

// Fills out[0, length) with the derived key; iterations >= 1. Throws
// ZevaError when the digest cannot be computed.
void Pbkdf2Sha256(std::string_view password, const uint8_t* salt, size_t saltLength,
                  uint32_t iterations, uint8_t* out, size_t length);

}  // namespace zeva::AdminCrypto
