/*
 * Writes and reads the 16-byte trailer. EncodeTrailer writes the length lowest byte first and then
 * the mark. DecodeTrailer rebuilds the length from byte 7 down and checks that it fits the file.
 */
#include "bootstrap/Payload.h"

namespace zeva::setup {
namespace {

constexpr std::string_view kMark = "ZEVAZIP1";

}  // namespace

std::string EncodeTrailer(uint64_t archiveSize) {
  std::string trailer;
  for (int i = 0; i < 8; ++i) trailer += static_cast<char>((archiveSize >> (8 * i)) & 0xff);
  trailer += kMark;
  return trailer;
}

std::optional<uint64_t> DecodeTrailer(std::string_view trailer, uint64_t fileSize) {
  if (trailer.size() != kTrailerSize || trailer.substr(8) != kMark) return std::nullopt;
  uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(trailer[i]);
  // A 100-byte file allows an archive of at most 84 bytes; a zero length is refused.
  if (fileSize < kTrailerSize || size == 0 || size > fileSize - kTrailerSize) return std::nullopt;
  return size;
}

}  // namespace zeva::setup
