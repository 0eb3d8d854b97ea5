#pragma once

// Standard Base64 with padding: the sealed secrets in the stores, the mail's
// encoded words and body, and the arguments the Hyper-V programs exchange.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeva::Base64 {

std::string Encode(const uint8_t* data, size_t size);
inline std::string Encode(std::string_view text) {
  return Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
// Strict: only the alphabet, at most two '=' and only at the end, a length
// that is a multiple of four. False (and `bytes` untouched) otherwise.
bool TryDecode(std::string_view text, std::string& bytes);
// White space between the characters is ignored; anything else not Base64
// fails with a ZevaError naming `what`.
std::vector<uint8_t> Decode(std::string_view text, const std::string& what);
// `text` without blanks, tabs and line breaks.
std::string WithoutWhiteSpace(std::string_view text);

}  // namespace zeva::Base64
