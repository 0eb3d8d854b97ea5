/*
 * Keeps typed characters in a buffer sized up front for maxChars code points of four bytes each,
 * so appends never reallocate. AppendIfPrintable adds one whole code point per call and RemoveLast
 * drops one, each keeping size_ (bytes) and count_ (characters) in step.
 */
#include "AdminAccess/SecretText.h"

#include <openssl/crypto.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace zeva {
namespace {

constexpr size_t kMaxUtf8Bytes = 4;

bool IsControl(UChar32 c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

SecretText::SecretText(size_t maxChars)
    : bytes_(maxChars * kMaxUtf8Bytes, '\0'), maxChars_(maxChars) {}

SecretText::~SecretText() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

bool SecretText::AppendIfPrintable(std::string_view character) {
  if (count_ >= maxChars_ || character.empty() || character.size() > kMaxUtf8Bytes) return false;
  int32_t pos = 0;
  int32_t length = static_cast<int32_t>(character.size());
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), pos, length, c);
  // A negative c means ill-formed UTF-8; pos short of length means more than one code point, e.g.
  // "ab" stops at pos 1 of 2.
  if (c < 0 || pos != length || IsControl(c)) return false;
  std::memcpy(bytes_.data() + size_, character.data(), character.size());
  size_ += character.size();
  ++count_;
  return true;
}

void SecretText::RemoveLast() {
  if (count_ == 0) return;
  // Step back over continuation bytes (10xxxxxx) to the lead byte.
  size_t start = size_ - 1;
  while (start > 0 && (static_cast<uint8_t>(bytes_[start]) & 0xC0) == 0x80) --start;
  OPENSSL_cleanse(bytes_.data() + start, size_ - start);
  size_ = start;
  --count_;
}

}  // namespace zeva
