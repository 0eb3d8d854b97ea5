#include "LongPaths/LongPaths.h"

#include <unicode/utf8.h>

#include "Common/Error.h"
#include "Common/Text.h"

namespace zeva::LongPaths {
namespace {

constexpr std::string_view kExtendedPrefix = "\\\\?\\";
constexpr std::string_view kExtendedUncPrefix = "\\\\?\\UNC\\";

// Byte length of one UTF-8 character at `i` (1 for a stray byte).
size_t CharacterLength(std::string_view s, size_t i) {
  int32_t pos = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  return static_cast<size_t>(pos) - i;
}

// Byte length of the part of `s` that equals `prefix` ignoring case. The
// upper-case mapping is one character for one, but not byte for byte ("ı" is
// two bytes, "I" one), so the match is measured in the characters of `s`.
std::optional<size_t> MatchPrefixIgnoreCase(std::string_view s, std::string_view prefix) {
  // Paths built from the prefix (a walk below its root) match byte for byte.
  if (s.starts_with(prefix)) return prefix.size();
  const std::string wanted = UpperInvariant(prefix);
  std::string seen;
  size_t i = 0;
  while (seen.size() < wanted.size() && i < s.size()) {
    const size_t n = CharacterLength(s, i);
    seen += UpperInvariant(s.substr(i, n));
    i += n;
  }
  if (seen != wanted) return std::nullopt;
  return i;
}

bool SecondCharacterIsColon(std::string_view s) {
  if (s.empty()) return false;
  const size_t first = CharacterLength(s, 0);
  return first < s.size() && s[first] == ':';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDotComponent(std::string_view relative) {
  size_t start = 0;
  for (size_t i = 0; i <= relative.size(); ++i) {
    if (i < relative.size() && !IsSeparator(relative[i])) continue;
    const std::string_view part = relative.substr(start, i - start);
    if (part == "." || part == "..") return true;
    start = i + 1;
  }
  return false;
}

}  // namespace

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("\\/") != std::string_view::npos) return false;
  return !SecondCharacterIsColon(name);
}

bool IsDrivePath(std::string_view path) {
  if (path.size() < 3) return false;
  const char letter = path[0];
  const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::string Io(const std::optional<std::string>& path) {
  if (!path || path->empty()) throw ZevaError("Boş dosya yolu.");
  const std::string& p = *path;
  if (p.starts_with(kExtendedPrefix)) return p;
  // Forward slashes of a UNC path stay: the share decides what they mean.
  if (p.starts_with("\\\\")) return std::string(kExtendedUncPrefix) + p.substr(2);
  if (IsDrivePath(p)) return std::string(kExtendedPrefix) + ReplaceAll(p, "/", "\\");
  throw ZevaError("Mutlak Windows yolu gerekli: " + p);
}

std::string Plain(const std::string& path) {
  if (StartsWithIgnoreCase(path, kExtendedUncPrefix))
    return "\\\\" + path.substr(kExtendedUncPrefix.size());
  if (path.starts_with(kExtendedPrefix)) return path.substr(kExtendedPrefix.size());
  return path;
}

std::string Relative(const std::string& root, const std::string& child) {
  std::string start = Io(root);
  while (!start.empty() && start.back() == '\\') start.pop_back();
  start += '\\';
  const std::string extendedChild = Io(child);
  const std::optional<size_t> matched = MatchPrefixIgnoreCase(extendedChild, start);
  // The root itself, also written with a trailing separator, has no relative name.
  if (!matched || *matched == extendedChild.size())
    throw ZevaError("Hedef kaynak klasörünün dışına çıkıyor: " + Plain(child));
  return extendedChild.substr(*matched);
}

std::string Target(const std::string& root, const std::string& relative) {
  // Extended paths are never resolved, so a "." or ".." step would reach the
  // file system as it stands; "..veri" is an ordinary name and passes.
  if (IsBlank(relative) || relative.starts_with('\\') || relative.starts_with('/') ||
      SecondCharacterIsColon(relative) || HasDotComponent(relative))
    throw ZevaError("Geçersiz göreli dosya adı.");
  std::string joined = root;
  if (joined.empty() || (joined.back() != '\\' && joined.back() != '/' && joined.back() != ':'))
    joined += '\\';
  return Io(joined + relative);
}

}  // namespace zeva::LongPaths
