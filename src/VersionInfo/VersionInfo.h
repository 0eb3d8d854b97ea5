#pragma once

// The version block every executable carries in its ELF section
// ".zeva_version", readable from the file without running it. The section
// holds "key=value" lines, UTF-8, NUL-terminated.

#include <optional>
#include <string>

namespace zeva::VersionInfo {

inline constexpr const char* kSectionName = ".zeva_version";

struct VersionBlock {
  std::string Title;
  std::string Description;
  std::string Company;
  std::string Product;
  std::string Version;
  std::string FileVersion;
};

VersionBlock Current();
// The section text for the build (what VersionSection.inc places in a program).
std::string SectionText(const VersionBlock& block);
// Reads the block from the bytes of an ELF64 executable; nothing when absent.
std::optional<VersionBlock> FromElf(const std::string& bytes);
// Reads the executable at `path` (Windows form) through the platform.
std::optional<VersionBlock> ReadFromExecutable(const std::string& path);

}  // namespace zeva::VersionInfo
