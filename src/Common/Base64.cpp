/*
 * Converts between bytes and standard Base64 with OpenSSL's block functions. Decode first drops
 * spaces, tabs and line ends. TryDecode then accepts only whole four-character groups with at most
 * two trailing '=' and nothing else outside the alphabet. Decode turns a refusal into a ZevaError
 * that names the value.
 */
#include "Common/Base64.h"

#include <openssl/evp.h>

#include "Common/Error.h"

namespace zeva::Base64 {

std::string Encode(const uint8_t* data, size_t size) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes: 5 bytes give 8 characters and a buffer of 9.
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data,
                                      static_cast<int>(size));
  // The count excludes the NUL, so the string ends without it.
  out.resize(static_cast<size_t>(written));
  return out;
}

bool TryDecode(std::string_view text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!valid) return false;
  }
  std::string out(text.size() / 4 * 3 + 1, '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return false;
  // EVP_DecodeBlock counts each '=' as a zero byte, so "TWE=" returns 3 and is cut to 2.
  out.resize(static_cast<size_t>(written) - padding);
  bytes = std::move(out);
  return true;
}

std::string WithoutWhiteSpace(std::string_view text) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  return compact;
}

std::vector<uint8_t> Decode(std::string_view text, const std::string& what) {
  std::string bytes;
  if (!TryDecode(WithoutWhiteSpace(text), bytes)) {
    throw ZevaError(what + " geçerli bir Base64 değeri değil.");
  }
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace zeva::Base64
