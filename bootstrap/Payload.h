#pragma once

// How the release archive travels in the Setup program: its bytes appended
// to the bootstrapper, followed by a 16-byte trailer, the archive's length
// (8 bytes, little-endian) and the mark "ZEVAZIP1".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeva::setup {

inline constexpr size_t kTrailerSize = 16;

std::string EncodeTrailer(uint64_t archiveSize);
// The archive's length, when `trailer` (the last kTrailerSize bytes of a
// file of `fileSize` bytes) is a trailer whose archive fits before it.
std::optional<uint64_t> DecodeTrailer(std::string_view trailer, uint64_t fileSize);

}  // namespace zeva::setup
