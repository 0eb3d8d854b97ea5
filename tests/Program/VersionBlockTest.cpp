/*
 * Builds small ELF64 images in memory and checks that VersionInfo::FromElf finds the version
 * section by its exact name and parses its key=value text. It also checks that FromElf returns
 * nothing for truncated, malformed or foreign input. MakeElf lays out the header, the section
 * bytes, the section name table, and then the section header table. The damage cases patch single
 * header fields at their fixed ELF offsets, counted from that layout. ExpectSameBlock compares the
 * six fields a VersionBlock exposes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VersionInfo/VersionInfo.h"

namespace zeva {
namespace {

using VersionInfo::FromElf;

// type holds an ELF sh_type value. data gives the section's size, but its bytes are not stored
// when the type is kNoBits.
struct TestSection {
  std::string name;
  uint32_t type;
  std::string data;
};

// These are the ELF sh_type values for program data (1), a string table (3) and a section that
// takes no file space (8).
constexpr uint32_t kProgBits = 1;
constexpr uint32_t kStringTable = 3;
constexpr uint32_t kNoBits = 8;

// Writes the low `width` bytes of value little-endian, starting at `at`, with no bounds check. For
// example, Put(b, 0, 0x0102, 2) writes 02 then 01.
void Put(std::string& bytes, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A minimal ELF64 little-endian file: header, section contents, the section
// name table, then the section header table (a null section first).
std::string MakeElf(const std::vector<TestSection>& sections) {
  // The name table starts with a NUL byte, so offset 0 is the empty name used by the null section.
  std::string names(1, '\0');
  std::vector<uint64_t> nameOffsets;
  for (const TestSection& s : sections) {
    nameOffsets.push_back(names.size());
    names += s.name + '\0';
  }
  // ".shstrtab" goes last, and namesName records its offset for the final header.
  uint64_t namesName = names.size();
  names += std::string(".shstrtab") + '\0';

  std::string bytes(64, '\0');
  bytes.replace(0, 4,
                "\x7f"
                "ELF");
  bytes[4] = 2;  // 64-bit
  bytes[5] = 1;  // little-endian
  // EI_VERSION, the identification version, must be 1.
  bytes[6] = 1;
  std::vector<uint64_t> offsets;
  for (const TestSection& s : sections) {
    offsets.push_back(bytes.size());
    // A kNoBits section still gets an offset but adds no bytes, like .bss.
    if (s.type != kNoBits) bytes += s.data;
  }
  uint64_t namesOffset = bytes.size();
  bytes += names;

  uint64_t table = bytes.size();
  // The count is the null section at index 0, the given sections, and the name table.
  size_t count = sections.size() + 2;
  bytes.append(64 * count, '\0');
  // Fills only sh_name, sh_type, sh_offset and sh_size at their ELF64 offsets. Every other header
  // field stays zero.
  auto header = [&](size_t index, uint64_t name, uint32_t type, uint64_t offset, uint64_t size) {
    size_t at = table + 64 * index;
    Put(bytes, at + 0x00, name, 4);
    Put(bytes, at + 0x04, type, 4);
    Put(bytes, at + 0x18, offset, 8);
    Put(bytes, at + 0x20, size, 8);
  };
  for (size_t i = 0; i < sections.size(); ++i) {
    header(i + 1, nameOffsets[i], sections[i].type, offsets[i], sections[i].data.size());
  }
  header(count - 1, namesName, kStringTable, namesOffset, names.size());
  // e_shoff is at 0x28, e_shentsize at 0x3A, e_shnum at 0x3C and e_shstrndx at 0x3E. With one
  // section, count is 3 and the name table has index 2.
  Put(bytes, 0x28, table, 8);
  Put(bytes, 0x3A, 64, 2);
  Put(bytes, 0x3C, count, 2);
  Put(bytes, 0x3E, count - 1, 2);
  return bytes;
}

// The trailing NUL ends the section text. Anything placed after it must be ignored.
std::string VersionSectionData() { return VersionInfo::SectionText(VersionInfo::Current()) + '\0'; }

void ExpectSameBlock(const VersionInfo::VersionBlock& a, const VersionInfo::VersionBlock& b) {
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.Description, b.Description);
  EXPECT_EQ(a.Company, b.Company);
  EXPECT_EQ(a.Product, b.Product);
  EXPECT_EQ(a.Version, b.Version);
  EXPECT_EQ(a.FileVersion, b.FileVersion);
}

TEST(VersionBlock, CurrentHoldsTheReleaseFields) {
  VersionInfo::VersionBlock block = VersionInfo::Current();
  EXPECT_EQ(block.Title, "Zeva Bilgisayar Yedekleme");
  EXPECT_EQ(block.Description, "Windows Server ve Hyper-V yedekleme ve geri yükleme");
  EXPECT_EQ(block.Company, "Zeva Bilgisayar");
  EXPECT_EQ(block.Product, "Zeva Bilgisayar Yedekleme");
  EXPECT_EQ(block.Version, "2.1.5.0");
  EXPECT_EQ(block.FileVersion, "2.1.5.0");
}

TEST(VersionBlock, IsFoundAmongOtherSectionsAndReadUpToItsEnd) {
  // The decoy whose name has one extra character checks for an exact name match. The text after
  // the NUL checks that reading stops there, and the other sections must not be read.
  std::string elf = MakeElf({{".text", kProgBits, std::string(100, '\x90')},
                             {".zeva_versionx", kProgBits, "Title=yanlış\n"},
                             {".bss", kNoBits, std::string(16, '\0')},
                             {".zeva_version", kProgBits, VersionSectionData() + "Title=sonrası\n"},
                             {".data", kProgBits, "Title=başka\n"}});
  std::optional<VersionInfo::VersionBlock> block = FromElf(elf);
  ASSERT_TRUE(block);
  ExpectSameBlock(*block, VersionInfo::Current());
}

TEST(VersionBlock, DamagedOrForeignFilesGiveNothing) {
  const std::string good = MakeElf({{".zeva_version", kProgBits, VersionSectionData()}});
  ASSERT_TRUE(FromElf(good));
  // good has three headers that end the file, so the table is its last 192 bytes. The version
  // section's header is the second one.
  const size_t table = good.size() - 64 * 3;
  const size_t versionHeader = table + 64;
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  // Each case breaks one thing. Several write huge values so that an offset plus a length would
  // wrap past 64 bits unless it is checked.
  const Case cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"not ELF", [](std::string& b) { b[1] = 'X'; }},
      {"32-bit ELF", [](std::string& b) { b[4] = 1; }},
      {"big-endian ELF", [](std::string& b) { b[5] = 2; }},
      {"section table cut off", [](std::string& b) { b.resize(b.size() - 40); }},
      {"section table beyond the end", [](std::string& b) { Put(b, 0x28, UINT64_MAX - 8, 8); }},
      {"odd section header size", [](std::string& b) { Put(b, 0x3A, 40, 2); }},
      {"name table index out of range", [](std::string& b) { Put(b, 0x3E, 9, 2); }},
      {"section count beyond the file", [](std::string& b) { Put(b, 0x3C, 0xFFF0, 2); }},
      {"section data beyond the end",
       [=](std::string& b) { Put(b, versionHeader + 0x18, b.size() - 4, 8); }},
      {"section size overflowing",
       [=](std::string& b) { Put(b, versionHeader + 0x20, UINT64_MAX, 8); }},
      {"section without file bytes",
       [=](std::string& b) { Put(b, versionHeader + 0x04, kNoBits, 4); }},
      {"section name beyond the name table",
       [=](std::string& b) { Put(b, versionHeader + 0x00, 0xFFFFFF, 4); }},
      {"section without key=value lines",
       [=](std::string& b) {
         // Replaces the whole image with a version section whose text has no key=value line.
         b = MakeElf({{".zeva_version", kProgBits, "2.1.5.0\n"}});
       }},
      {"no version section",
       [=](std::string& b) {
         b = MakeElf({{".data", kProgBits, "x"}});
       }},
  };
  // Each case starts from its own copy of good, so damage never carries over into the next case.
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(FromElf(bytes)) << c.name;
  }
}

}  // namespace
}  // namespace zeva
