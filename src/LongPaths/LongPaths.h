#pragma once

// Conversions between everyday job paths and the extended form that every
// file-system call on a job path uses. Pure text functions; refusals are
// ZevaError with the product's Turkish texts.

#include <optional>
#include <string>
#include <string_view>

namespace zeva::LongPaths {

// A letter, a colon, then a backslash or a forward slash ("D:\x", "d:/").
bool IsDrivePath(std::string_view path);

// Whether a single listed name can be a name on Windows without being read
// as something else: not empty, not "." or "..", no backslash or forward
// slash (which would split it), and no drive form (a colon as its second
// character). "..notlar.txt" and "a.b." are names.
bool IsPlainName(std::string_view name);

// Extended form ("\\?\D:\x", "\\?\UNC\server\share\x") of a drive, UNC or
// already extended path. Nothing else changes: blanks, "." and ".." and
// doubled separators stay. Refuses an empty path and any other form.
std::string Io(const std::optional<std::string>& path);
// Everyday form of an extended path; other paths unchanged.
std::string Plain(const std::string& path);
// The part of `child` below `root`, without a leading separator, compared
// ignoring case. Refuses a child outside the root and the root itself.
std::string Relative(const std::string& root, const std::string& child);
// Extended form of `root` joined with `relative`. Refuses a blank or rooted
// relative name and one with a "." or ".." component ("..notlar.txt" is a
// name, not a step up).
std::string Target(const std::string& root, const std::string& relative);

}  // namespace zeva::LongPaths
