/*
 * Wraps OpenSSL's EVP block coder for standard padded Base64. Decode strips white space and checks
 * length, padding and alphabet itself before decoding.
 */
#include "BackupOperations/Base64.h"

#include <openssl/evp.h>

#include "Common/Error.h"

namespace zeva::Base64 {

std::string Encode(const uint8_t* data, size_t size) {
  // Four characters per started group of three bytes, plus one for the NUL EVP_EncodeBlock writes:
  // 5 bytes give 9, of which 8 are kept.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data,
                                      static_cast<int>(size));
  out.resize(static_cast<size_t>(written));
  return out;
}

std::vector<uint8_t> Decode(std::string_view text, const std::string& what) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  const auto refuse = [&] { throw ZevaError(what + " geçerli bir Base64 değeri değil."); };
  // "QUJD" passes; "QUJ" is refused.
  if (compact.size() % 4 != 0) refuse();
  size_t padding = 0;
  // Up to two trailing "=" count as padding; "A===" counts two, then the "=" at index 1 fails the
  // alphabet check.
  while (padding < 2 && padding < compact.size() && compact[compact.size() - 1 - padding] == '=')
    ++padding;
  for (size_t i = 0; i < compact.size() - padding; ++i) {
    const char c = compact[i];
    const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!valid) refuse();
  }
  // Three bytes per group plus one spare; empty text decodes to an empty vector.
  std::vector<uint8_t> out(compact.size() / 4 * 3 + 1);
  const int written = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(compact.data()),
                                      static_cast<int>(compact.size()));
  if (written < 0) refuse();
  // EVP_DecodeBlock counts padded positions as output bytes, so "QQ==" yields 3 and one byte is
  // kept.
  out.resize(static_cast<size_t>(written) - padding);
  return out;
}

}  // namespace zeva::Base64
