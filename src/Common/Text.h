#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeva {

// White space as the stores and validation understand it: ASCII blanks and
// line ends plus the Unicode space separators (no-break space among them).
std::string Trim(std::string_view s);
bool IsBlank(std::string_view s);
bool IsBlank(const std::optional<std::string>& s);
inline bool IsBlank(const std::string& s) { return IsBlank(std::string_view(s)); }
inline bool IsBlank(const char* s) { return IsBlank(std::string_view(s)); }

// Culture-independent upper case (Unicode simple case mapping), so that "i"
// and "ı" never depend on the machine's locale. Invalid UTF-8 bytes pass through.
std::string UpperInvariant(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);
std::string ToLowerHex(const unsigned char* data, size_t size);

// Strict decimal 32-bit integer with optional surrounding white space and an
// optional leading sign; nothing on out-of-range values or other characters.
std::optional<int32_t> ParseInt32(std::string_view s);

// A new random GUID as 32 lowercase hexadecimal digits.
std::string NewGuid();

}  // namespace zeva
