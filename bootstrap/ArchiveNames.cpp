/*
 * Turns archive entry names into paths below the unpacking folder. CleanWindowsPath splits the
 * name on either separator, keeps the surviving elements on a stack, and joins them with "\".
 * GuardedEntryPath refuses UNC forms before cleaning. After cleaning it refuses any ":" or a
 * leading "..", then drops the root and switches to "/".
 */
#include "bootstrap/ArchiveNames.h"

#include <vector>

namespace zeva::setup {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string CleanWindowsPath(std::string_view name) {
  const bool rooted = !name.empty() && IsSeparator(name[0]);
  std::vector<std::string_view> kept;
  size_t start = 0;
  // "<=" lets the loop take the element after the last separator, which is empty after a trailing
  // one; e.g. "a\..\b" gives a, then pops it at "..", then b, so the result is "b".
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view element = name.substr(start, end - start);
    if (element.empty() || element == ".") {
      // runs of separators and "." elements go
    } else if (element == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
      }  // ".." right after the root is dropped
    } else {
      kept.push_back(element);
    }
    start = end + 1;
  }
  std::string cleaned = rooted ? "\\" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) cleaned += '\\';
    cleaned += kept[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

std::optional<std::string> GuardedEntryPath(std::string_view name) {
  // Two leading separators name a share or a device (UNC): always absolute.
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return std::nullopt;
  std::string cleaned = CleanWindowsPath(name);
  if (cleaned.find(':') != std::string::npos) return std::nullopt;
  if (cleaned.compare(0, 2, "..") == 0) return std::nullopt;
  // cleaned is never empty, because CleanWindowsPath returns "." for that case; e.g. "/" cleans to
  // "\" and gives "", and "/x" gives "x".
  std::string below = cleaned[0] == '\\' ? cleaned.substr(1) : cleaned;
  if (below == ".") below.clear();
  for (char& c : below) {
    if (c == '\\') c = '/';
  }
  return below;
}

}  // namespace zeva::setup
