/*
 * Supplies this build's version block from the shared macros and turns it into section text. It
 * can also read a version block back from ELF64 bytes. FindSection checks the file header, follows
 * the section header table, resolves names through the name table and returns the named section's
 * bytes. FromElf then splits the section text into key=value lines. Every read is bounds-checked
 * against the byte string, and any malformed structure yields nullopt.
 */
#include "VersionInfo/VersionInfo.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "Platform/Platform.h"
#include "VersionInfo/VersionFields.h"

namespace zeva::VersionInfo {
namespace {

// The few ELF64 offsets needed to walk the section headers.
constexpr size_t kIdentClass = 4;
constexpr size_t kIdentData = 5;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr size_t kHeaderSize = 64;
constexpr size_t kSectionHeaderOffset = 0x28;  // e_shoff
constexpr size_t kSectionEntrySize = 0x3A;     // e_shentsize
constexpr size_t kSectionCount = 0x3C;         // e_shnum
constexpr size_t kNameTableIndex = 0x3E;       // e_shstrndx
constexpr size_t kSectionHeaderSize = 64;
constexpr size_t kShName = 0x00;
constexpr size_t kShType = 0x04;
constexpr size_t kShLink = 0x28;
constexpr size_t kShOffset = 0x18;
constexpr size_t kShSize = 0x20;
constexpr uint32_t kNoBits = 8;              // SHT_NOBITS: no bytes in the file
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX

// Little-endian reads that answer false instead of reading past the end.
bool Read(const std::string& bytes, uint64_t at, size_t width, uint64_t& value) {
  // Checks `at` first so that `bytes.size() - at` cannot wrap. Example: 100 bytes, at 98, width 4
  // gives 4 > 2, so the read fails.
  if (at > bytes.size() || width > bytes.size() - at) return false;
  value = 0;
  for (size_t i = 0; i < width; ++i) {
    // The cast to uint8_t stops a negative char from sign-extending into the higher bits.
    value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  }
  return true;
}

// `name` is a byte offset into the section-name table, not a string.
struct Section {
  uint64_t name = 0, type = 0, link = 0, offset = 0, size = 0;
};

bool ReadSection(const std::string& bytes, uint64_t tableOffset, uint64_t index, Section& out) {
  // Rejects an index whose offset `tableOffset + index * 64` would exceed UINT64_MAX.
  if (index > (UINT64_MAX - tableOffset) / kSectionHeaderSize) return false;
  uint64_t at = tableOffset + index * kSectionHeaderSize;
  return Read(bytes, at + kShName, 4, out.name) && Read(bytes, at + kShType, 4, out.type) &&
         Read(bytes, at + kShLink, 4, out.link) && Read(bytes, at + kShOffset, 8, out.offset) &&
         Read(bytes, at + kShSize, 8, out.size);
}

// The bytes of a section, when they lie inside the file.
std::optional<std::string_view> Contents(const std::string& bytes, const Section& s) {
  // A NOBITS section has no bytes in the file, so its offset and size cannot be used as a file
  // range.
  if (s.type == kNoBits || s.offset > bytes.size() || s.size > bytes.size() - s.offset) {
    return std::nullopt;
  }
  return std::string_view(bytes).substr(s.offset, s.size);
}

std::optional<std::string_view> FindSection(const std::string& bytes, std::string_view wanted) {
  // Requires the ELF magic and a 64-bit little-endian identity; anything else, or fewer than 64
  // bytes, yields nothing.
  if (bytes.size() < kHeaderSize ||
      std::memcmp(bytes.data(),
                  "\x7f"
                  "ELF",
                  4) != 0 ||
      static_cast<uint8_t>(bytes[kIdentClass]) != kClass64 ||
      static_cast<uint8_t>(bytes[kIdentData]) != kLittleEndian) {
    return std::nullopt;
  }
  uint64_t tableOffset = 0, entrySize = 0, count = 0, nameIndex = 0;
  // The return values can be ignored because the file holds at least 64 bytes and the last of
  // these fields ends at offset 0x40.
  Read(bytes, kSectionHeaderOffset, 8, tableOffset);
  Read(bytes, kSectionEntrySize, 2, entrySize);
  Read(bytes, kSectionCount, 2, count);
  Read(bytes, kNameTableIndex, 2, nameIndex);
  // An offset of zero means there is no section table, and ReadSection assumes 64-byte entries.
  if (tableOffset == 0 || entrySize != kSectionHeaderSize) return std::nullopt;

  // More sections than fit in e_shnum, or a name table index beyond
  // SHN_LORESERVE, are kept in section 0.
  Section first;
  if (!ReadSection(bytes, tableOffset, 0, first)) return std::nullopt;
  if (count == 0) count = first.size;
  if (nameIndex == kExtendedIndex) nameIndex = first.link;
  // Caps the count at the number of 64-byte headers the file could hold, which also bounds the
  // loop below.
  if (count > bytes.size() / kSectionHeaderSize) return std::nullopt;

  Section nameTable;
  if (nameIndex >= count || !ReadSection(bytes, tableOffset, nameIndex, nameTable)) {
    return std::nullopt;
  }
  std::optional<std::string_view> names = Contents(bytes, nameTable);
  if (!names) return std::nullopt;

  // Starts at 1 because section 0 is the null entry, already read above.
  for (uint64_t i = 1; i < count; ++i) {
    Section section;
    if (!ReadSection(bytes, tableOffset, i, section)) return std::nullopt;
    // A name offset outside the name table skips that section rather than failing the search.
    if (section.name >= names->size()) continue;
    std::string_view name = names->substr(section.name);
    // A name without a terminating NUL runs to the end of the name table.
    name = name.substr(0, name.find('\0'));
    // The first section with a matching name decides; if its bytes lie outside the file, the
    // result is nothing and no further section is tried.
    if (name == wanted) return Contents(bytes, section);
  }
  return std::nullopt;
}

}  // namespace

VersionBlock Current() {
  return VersionBlock{ZEVA_VERSION_TITLE,   ZEVA_VERSION_DESCRIPTION, ZEVA_VERSION_COMPANY,
                      ZEVA_VERSION_PRODUCT, ZEVA_VERSION_NUMBER,      ZEVA_VERSION_FILE_NUMBER};
}

// Produces the same line layout as ZEVA_VERSION_SECTION_TEXT, so FromElf of this text gives back
// the same block.
std::string SectionText(const VersionBlock& block) {
  return "Title=" + block.Title + "\nDescription=" + block.Description +
         "\nCompany=" + block.Company + "\nProduct=" + block.Product +
         "\nVersion=" + block.Version + "\nFileVersion=" + block.FileVersion + "\n";
}

std::optional<VersionBlock> FromElf(const std::string& bytes) {
  std::optional<std::string_view> section = FindSection(bytes, kSectionName);
  if (!section) return std::nullopt;
  // The text ends at the first NUL, so padding after the terminator is ignored.
  std::string_view text = section->substr(0, section->find('\0'));

  VersionBlock block;
  bool any = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t equals = line.find('=');
    // Lines without '=' are skipped; the value is everything after the first '=', so "Title=a=b"
    // gives "a=b".
    if (equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    std::string value(line.substr(equals + 1));
    std::string* field = key == "Title"         ? &block.Title
                         : key == "Description" ? &block.Description
                         : key == "Company"     ? &block.Company
                         : key == "Product"     ? &block.Product
                         : key == "Version"     ? &block.Version
                         : key == "FileVersion" ? &block.FileVersion
                                                : nullptr;
    // Unknown keys are ignored, and a repeated key overwrites the earlier value.
    if (field) {
      *field = std::move(value);
      any = true;
    }
  }
  // A section with no known key counts as absent rather than as an empty block.
  if (!any) return std::nullopt;
  return block;
}

std::optional<VersionBlock> ReadFromExecutable(const std::string& path) {
  // The whole file is read into memory before FromElf looks for the section.
  return FromElf(platform::Env::Current().Files().ReadAll(path));
}

}  // namespace zeva::VersionInfo
