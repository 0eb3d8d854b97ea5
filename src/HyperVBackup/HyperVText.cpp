#include "HyperVBackup/HyperVText.h"

#include <openssl/evp.h>

#include <cstdio>

#include "Common/Error.h"
#include "Common/Text.h"

namespace zeva::hyperv {
namespace {

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && Lowercase(std::string(s.substr(s.size() - suffix.size()))) == suffix;
}

}  // namespace

std::string Lowercase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool DecodeBase64(std::string_view text, std::string& bytes) {
  if (text.size() % 4 != 0) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/' && c != '=') return false;
  size_t padding = 0;
  while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  if (text.substr(0, text.size() - padding).find('=') != std::string_view::npos) return false;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return false;
  out.resize(static_cast<size_t>(n) - padding);
  bytes = std::move(out);
  return true;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string DecodeArgument(const std::string& encoded) {
  if (IsBlank(encoded)) return std::string();
  std::string bytes;
  // Convert.FromBase64String skips white space inside the text.
  std::string compact;
  for (char c : encoded)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  if (!DecodeBase64(compact, bytes))
    throw ZevaError("Giriş geçerli bir Base-64 dizesi değil; Base-64 olmayan bir karakter, ikiden fazla "
                    "doldurma karakteri veya doldurma karakterleri arasında geçersiz bir karakter içeriyor.");
  return bytes;
}

std::string IsoUtcSevenDigits(Ticks utc) {
  CivilTime t = ToCivil(utc);
  char buffer[40];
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
  std::string folder = Lowercase(std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash)));
  return folder.find("virtual machines") != std::string::npos;
}

}  // namespace zeva::hyperv
