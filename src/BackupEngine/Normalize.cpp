#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "LongPaths/LongPaths.h"

namespace zeva::BackupEngine {
namespace {

std::vector<std::string> SplitComponents(const std::string& text) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\\', begin);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

bool IsUncPath(const std::string& path) {
  return path.starts_with("\\\\") && !path.starts_with("\\\\?\\") && !path.starts_with("\\\\.\\");
}

std::string WithoutTrailingSeparators(std::string path) {
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

}  // namespace

// The lexical full-path resolution of Windows (GetFullPathName) for an
// absolute drive or UNC path: backslashes only, repeated separators
// collapsed, "." and ".." resolved without climbing above the drive root or
// the \\server\share root, no trailing separator (a drive root is "D:").
// It reads nothing from disk. A UNC path without a server and a share name
// has no root to resolve against and is refused as an invalid name.
std::string FullPath(const std::string& path) {
  const std::string text = ReplaceAll(path, "/", "\\");
  std::string root;
  std::vector<std::string> rest;
  if (LongPaths::IsDrivePath(path)) {
    root = text.substr(0, 2);
    rest = SplitComponents(text.substr(3));
  } else {
    std::vector<std::string> names;
    for (std::string& part : SplitComponents(text.substr(2)))
      if (!part.empty()) names.push_back(std::move(part));
    auto isName = [](const std::string& s) { return s != "." && s != ".."; };
    if (names.size() < 2 || !isName(names[0]) || !isName(names[1]))
      ThrowSystemError(winerr::kInvalidName, path);
    root = "\\\\" + names[0] + "\\" + names[1];
    rest.assign(names.begin() + 2, names.end());
  }
  std::vector<std::string> kept;
  for (const std::string& part : rest) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string result = root;
  for (const std::string& part : kept) result += "\\" + part;
  return result;
}

std::string Normalize(const std::optional<std::string>& path) {
  if (IsBlank(path)) throw ZevaError("Kaynak ve hedef belirtilmeli.");
  const std::string trimmed = Trim(*path);
  if (!LongPaths::IsDrivePath(trimmed) && !IsUncPath(trimmed))
    throw ZevaError("Tam yol kullanın (örneğin D:\\Veriler veya \\\\Sunucu\\Paylasim).");
  return FullPath(trimmed);
}

bool EqualOrChild(const std::string& path, const std::string& parent) {
  if (EqualsIgnoreCase(path, parent)) return true;
  return StartsWithIgnoreCase(path, WithoutTrailingSeparators(parent) + "\\");
}

}  // namespace zeva::BackupEngine
