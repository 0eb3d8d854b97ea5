/*
 * Helpers for UTF-8 text: trimming and blank tests with a wide notion of white space, locale-free
 * upper casing behind the case-insensitive comparisons, hex output, strict integer parsing and
 * random identifiers. Multi-byte steps decode one code point at a time through DecodeAt. Bytes
 * that are not valid UTF-8 are kept as they are, not rejected.
 */
#include "Common/Text.h"

#include <openssl/rand.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>
#include <limits>

#include "Common/Error.h"

namespace zeva {
namespace {

// Names the ASCII controls from tab to carriage return, 0x85 and the no-break space directly, then
// defers to ICU's white-space property for the rest.
bool IsSpaceCodePoint(UChar32 c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || u_isUWhiteSpace(c);
}

// Decodes one code point at i; returns its length (1 for a stray byte).
int DecodeAt(std::string_view s, size_t i, UChar32& c) {
  int32_t pos = static_cast<int32_t>(i);
  int32_t len = static_cast<int32_t>(s.size());
  // U8_NEXT moves pos past the sequence and sets c negative for ill-formed bytes, so the length
  // returned is at least one.
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, len, c);
  return pos - static_cast<int32_t>(i);
}

}  // namespace

std::string Trim(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    UChar32 c;
    int n = DecodeAt(s, begin, c);
    // A negative c is an invalid byte and counts as content, so trimming never removes broken
    // UTF-8.
    if (c < 0 || !IsSpaceCodePoint(c)) break;
    begin += n;
  }
  size_t end = begin;
  size_t i = begin;
  while (i < s.size()) {
    UChar32 c;
    int n = DecodeAt(s, i, c);
    i += n;
    // end follows the close of the last non-space code point: for "  a b  " begin is 2 and end is
    // 5, giving "a b".
    if (c < 0 || !IsSpaceCodePoint(c)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

bool IsBlank(std::string_view s) { return Trim(s).empty(); }
bool IsBlank(const std::optional<std::string>& s) { return !s || IsBlank(*s); }

std::string UpperInvariant(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    // Paths are mostly ASCII, whose simple upper case needs no table look-up.
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - ('a' - 'A')) : static_cast<char>(b));
      ++i;
      continue;
    }
    UChar32 c;
    int n = DecodeAt(s, i, c);
    if (c < 0) {
      out.append(s.substr(i, n));
    } else {
      // u_toupper is the simple one-to-one mapping, so a code point stays one code point, though
      // its byte length may change.
      UChar32 u = u_toupper(c);
      uint8_t buf[4];
      int32_t len = 0;
      UBool failed = false;
      U8_APPEND(buf, len, 4, u, failed);
      if (failed) {
        out.append(s.substr(i, n));  // cannot happen for a valid code point
      } else {
        out.append(reinterpret_cast<char*>(buf), len);
      }
    }
    i += n;
  }
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return UpperInvariant(a) == UpperInvariant(b);
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  if (s.starts_with(prefix)) return true;
  std::string us = UpperInvariant(s), up = UpperInvariant(prefix);
  // Both strings are upper-cased whole before the prefix test, since upper casing can change byte
  // lengths.
  return us.compare(0, up.size(), up) == 0 && us.size() >= up.size();
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Skipping past the inserted text keeps a replacement that contains `from` from matching
    // again: replacing "a" by "aa" in "a" gives "aa" rather than looping.
    pos += to.size();
  }
  return s;
}

std::string ToLowerHex(const unsigned char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 15];
  }
  return out;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  std::string s = Trim(text);
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    // The bound is one above INT32_MAX, so "-2147483648" survives until the sign is applied.
    // Checking inside the loop also keeps v from overflowing on long digit strings.
    if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(v);
}

std::string NewGuid() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw ZevaError("Rastgele kimlik üretilemedi.");
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  // The 16 bytes become 32 hex digits without hyphens.
  return ToLowerHex(bytes, sizeof bytes);
}

}  // namespace zeva
