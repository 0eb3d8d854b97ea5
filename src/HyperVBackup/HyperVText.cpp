/*
 * Formats and classifies the small texts that the Hyper-V worker and the manifest code share.
 * DecodeArgument undoes the Base64 encoding of command-line values. The two UTC formatters render
 * ticks through ToCivil into fixed-width text. The classifiers decide by case-insensitive suffix
 * whether a path names a virtual disk or a VM configuration file.
 */
#include "HyperVBackup/HyperVText.h"

#include <cstdio>

#include "Common/Base64.h"
#include "Common/Error.h"
#include "Common/Text.h"

namespace zeva::hyperv {
namespace {

// Only the tail is lowercased, so the suffix must be given in lowercase, as every caller in this
// file does.
bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && Lowercase(std::string(s.substr(s.size() - suffix.size()))) == suffix;
}

}  // namespace

std::string Lowercase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string DecodeArgument(const std::string& encoded) {
  // Blank input returns before decoding, so an absent value yields the empty text rather than an
  // error.
  if (IsBlank(encoded)) return std::string();
  std::string bytes;
  // Convert.FromBase64String skips white space inside the text.
  if (!Base64::TryDecode(Base64::WithoutWhiteSpace(encoded), bytes))
    throw ZevaError("Giriş geçerli bir Base-64 dizesi değil; Base-64 olmayan bir karakter, ikiden fazla "
                    "doldurma karakteri veya doldurma karakterleri arasında geçersiz bir karakter içeriyor.");
  return bytes;
}

std::string IsoUtcSevenDigits(Ticks utc) {
  CivilTime t = ToCivil(utc);
  char buffer[40];
  // The 40-byte buffer holds the 28 characters of a four-digit-year stamp plus the terminator. The
  // fraction is printed with seven digits, so 1234567 gives ".1234567".
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%07dZ", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.fraction);
  return buffer;
}

std::string CompactUtc(Ticks utc) {
  CivilTime t = ToCivil(utc);
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buffer;
}

std::string StampedLine(int hour, int minute, int second, const std::string& text) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hour, minute, second);
  return std::string(buffer) + " | " + text;
}

std::string GuidDigits(const std::string& hyphenated) {
  std::string out;
  for (char c : hyphenated)
    if (c != '-' && c != '{' && c != '}') out += c;
  return Lowercase(out);
}

bool IsVirtualDisk(std::string_view path) {
  return EndsWithIgnoreCase(path, ".vhd") || EndsWithIgnoreCase(path, ".vhdx") ||
         EndsWithIgnoreCase(path, ".avhdx");
}

bool IsConfigurationFile(std::string_view path) {
  if (!EndsWithIgnoreCase(path, ".vmcx") && !EndsWithIgnoreCase(path, ".xml")) return false;
  size_t slash = path.find_last_of("\\/");
  // Only the folder part is searched, so a file whose own name holds "virtual machines" does not
  // count. A bare file name has an empty folder and fails.
  std::string folder = Lowercase(std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash)));
  return folder.find("virtual machines") != std::string::npos;
}

}  // namespace zeva::hyperv
