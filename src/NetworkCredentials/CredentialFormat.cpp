/*
 * Writes a share account as two length-prefixed byte strings, user name then password, and reads
 * them back in that order. Decode moves one offset through the buffer, so each TakeString starts
 * where the previous one ended.
 */
#include "NetworkCredentials/CredentialFormat.h"

#include <string>

#include "Common/Error.h"

namespace zeva::CredentialFormat {
namespace {

[[noreturn]] void ThrowEndOfData() { ThrowSystemError(winerr::kHandleEof); }

void AppendString(std::vector<uint8_t>& out, const std::string& text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  // The length goes out in 7-bit groups, least significant first, with the top bit set while more
  // follow; for example 300 becomes 0xAC then 0x02.
  while (length >= 0x80) {
    out.push_back(static_cast<uint8_t>(length | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<uint8_t>(length));
  out.insert(out.end(), text.begin(), text.end());
}

std::string TakeString(const std::vector<uint8_t>& in, size_t& at) {
  uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    // A sixth group (shift 35) fails, so a prefix spans at most five bytes.
    if (shift > 28) throw ZevaError("Ağ kimlik bilgileri geçersiz.");
    if (at >= in.size()) ThrowEndOfData();
    const uint8_t byte = in[at++];
    length |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  if (length > 0x7FFFFFFF) throw ZevaError("Ağ kimlik bilgileri geçersiz.");
  // The loop leaves at no greater than in.size(), so this subtraction cannot wrap.
  if (length > in.size() - at) ThrowEndOfData();
  std::string text(in.begin() + at, in.begin() + at + static_cast<size_t>(length));
  at += static_cast<size_t>(length);
  return text;
}

}  // namespace

std::vector<uint8_t> Encode(const ShareCredentials& account) {
  std::vector<uint8_t> out;
  out.reserve(account.UserName.size() + account.Password.size() + 10);
  AppendString(out, account.UserName);
  AppendString(out, account.Password);
  return out;
}

ShareCredentials Decode(const std::vector<uint8_t>& plain) {
  size_t at = 0;
  ShareCredentials account;
  account.UserName = TakeString(plain, at);
  account.Password = TakeString(plain, at);
  return account;
}

}  // namespace zeva::CredentialFormat
