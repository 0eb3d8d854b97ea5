#include <cctype>
#include <string_view>

#include "Common/Error.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Paths.h"

namespace zeva::ProgressStore {
namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// 32 hex digits, or the 8-4-4-4-12 form with hyphens.
std::optional<std::string> Digits(std::string_view text) {
  std::string digits;
  if (text.size() == 32) {
    digits.assign(text);
  } else if (text.size() == 36) {
    for (size_t i = 0; i < text.size(); ++i) {
      const bool hyphenHere = i == 8 || i == 13 || i == 18 || i == 23;
      if (hyphenHere) {
        if (text[i] != '-') return std::nullopt;
      } else {
        digits += text[i];
      }
    }
  } else {
    return std::nullopt;
  }
  for (char& c : digits) {
    if (!IsHex(c)) return std::nullopt;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return digits;
}

}  // namespace

std::optional<std::string> CanonicalGuid(const std::string& id) {
  std::string_view text(id);
  if (text.size() == 38) {
    const bool braces = text.front() == '{' && text.back() == '}';
    const bool parentheses = text.front() == '(' && text.back() == ')';
    if (!braces && !parentheses) return std::nullopt;
    text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
  }
  return Digits(text);
}

std::string FilePath(const std::string& jobId) {
  // Only the canonical digits reach the file name, so an id can never steer
  // the path out of the Progress folder.
  const std::optional<std::string> guid = CanonicalGuid(jobId);
  if (!guid) throw ZevaError("Geçersiz görev kimliği.");
  return Paths::Join(Paths::Progress(), *guid + ".xml");
}

}  // namespace zeva::ProgressStore
