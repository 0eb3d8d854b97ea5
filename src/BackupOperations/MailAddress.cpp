/*
 * Parses one mail address, bare or as "Name <address>", and splits a recipient list.
 * ParseMailAddress trims, refuses control characters, separates and unquotes the display name,
 * refuses names with angle brackets, quotes or backslashes, then requires a dotted local part and
 * a dotted domain or bracketed literal. Every refusal throws a ZevaError quoting the original
 * text.
 */
#include "BackupOperations/MailAddress.h"

#include <cstring>

#include "Common/Error.h"
#include "Common/Text.h"

namespace zeva {
namespace {

[[noreturn]] void NotAnAddress(std::string_view text) {
  throw ZevaError("Belirtilen dize, e-posta adresi için gereken biçimde değil: '" +
                  std::string(text) + "'.");
}

// Bytes of 0x80 and above pass, so UTF-8 local parts are accepted.
bool IsAtext(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr || c >= 0x80;
}

bool IsLabelChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c >= 0x80;
}

// Dot-separated, no empty part.
bool IsDotted(std::string_view s, bool (*allowed)(unsigned char)) {
  // With the first character not a dot, s[i - 1] is always in range; "a..b" is refused.
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '.') {
      if (s[i - 1] == '.') return false;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool IsAddressLiteral(std::string_view s) {
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
  for (char c : s.substr(1, s.size() - 2))
    if (std::strchr("0123456789abcdefABCDEFIPv:.", c) == nullptr) return false;
  return true;
}

bool IsBareAddress(std::string_view s) {
  // The last "@" splits, so in "a@b@c" the local part "a@b" fails, as "@" is not atext.
  const size_t at = s.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view local = s.substr(0, at), domain = s.substr(at + 1);
  return IsDotted(local, IsAtext) && (IsDotted(domain, IsLabelChar) || IsAddressLiteral(domain));
}

bool HasControl(std::string_view s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

}  // namespace

MailAddress ParseMailAddress(std::string_view text) {
  const std::string trimmed = Trim(text);
  // Checking before any splitting keeps CR and LF out of the headers Compose builds.
  if (HasControl(trimmed)) NotAnAddress(text);
  MailAddress result;
  std::string_view bare = trimmed;
  if (!trimmed.empty() && trimmed.back() == '>') {
    const size_t open = trimmed.rfind('<');
    if (open == std::string::npos) NotAnAddress(text);
    // The slice drops both brackets: in "Ops <a@x>" open is 4 and bare is "a@x".
    bare = std::string_view(trimmed).substr(open + 1, trimmed.size() - open - 2);
    std::string name = Trim(std::string_view(trimmed).substr(0, open));
    // One pair of surrounding quotes is removed: "\"Ops\"" gives Ops.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
      name = name.substr(1, name.size() - 2);
    if (name.find_first_of("<>\"\\") != std::string::npos) NotAnAddress(text);
    result.displayName = name;
  }
  if (!IsBareAddress(bare)) NotAnAddress(text);
  result.address = std::string(bare);
  return result;
}

std::vector<std::string> SplitRecipients(std::string_view to) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // Running to size inclusive flushes the last piece; "a@x;; b@x," gives two pieces, blank ones
  // dropped.
  for (size_t i = 0; i <= to.size(); ++i) {
    if (i == to.size() || to[i] == ';' || to[i] == ',') {
      std::string piece = Trim(to.substr(start, i - start));
      if (!piece.empty()) pieces.push_back(std::move(piece));
      start = i + 1;
    }
  }
  return pieces;
}

}  // namespace zeva
