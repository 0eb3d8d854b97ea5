#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeva::Base64 {

std::string Encode(const uint8_t* data, size_t size);
inline std::string Encode(std::string_view text) {
  return Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
// Standard alphabet with padding; white space between the characters is
// ignored. Anything else fails with a ZevaError naming `what`.
std::vector<uint8_t> Decode(std::string_view text, const std::string& what);

}  // namespace zeva::Base64
