/*
 * Turns path values given from outside into absolute backslash paths and checks them before the
 * worker acts on them. NeedPath refuses blank, multi-line and wildcard values, then hands the
 * value to Absolute. Absolute trims the value, turns forward slashes into backslashes and resolves
 * it through BackupEngine::FullPath against the current folder or drive, keeping any trailing
 * separator the input had. Callers apply RequireLocalDrive and GuardUnrelated to those results.
 * Nested compares ignoring case and trailing separators, and Join and LeafName build and split
 * paths without touching the file system.
 */
#include "HyperVBackup/HyperVPaths.h"

#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "LongPaths/LongPaths.h"
#include "Platform/HypervisorHost.h"

namespace zeva::hyperv {
namespace {

// Removes every trailing backslash or slash, so "C:\" becomes "C:", and a value made only of
// separators becomes empty.
std::string StripTrailing(std::string s) {
  while (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}

std::string Resolved(const std::string& path) {
  std::string full = BackupEngine::FullPath(path);
  if (full.size() == 2 && full[1] == ':') full += "\\";  // a drive root keeps its separator
  return full;
}

std::string AbsoluteWithoutTrailing(const std::string& path) {
  // UNC paths and drive paths as LongPaths::IsDrivePath sees them are resolved as they stand;
  // every other form is first anchored to the current folder or drive.
  if (path.rfind("\\\\", 0) == 0 || LongPaths::IsDrivePath(path)) return Resolved(path);
  std::string current = platform::host::CurrentFolder();
  if (path.size() >= 2 && path[1] == ':') {  // "D:x": relative to that drive's root
    return Resolved(path.substr(0, 2) + "\\" + path.substr(2));
  }
  if (!path.empty() && path[0] == '\\') {  // rooted on the current drive
    // A UNC current folder serves whole as the root; otherwise its first two characters are used,
    // so current "C:\work" with "\data" resolves "C:\data".
    std::string root = current.rfind("\\\\", 0) == 0 ? current : current.substr(0, 2);
    return Resolved(root + path);
  }
  // Plain relative names go under the current folder: "x" in "C:\work" becomes "C:\work\x".
  return Resolved(current + "\\" + path);
}

}  // namespace

std::string Absolute(const std::string& value) {
  std::string path = ReplaceAll(Trim(value), "/", "\\");
  // GetFullPath keeps a trailing separator; the schedule id depends on it.
  std::string full = AbsoluteWithoutTrailing(path);
  // Example: "D:\Backups\" resolves without its separator, and the separator is put back. A lone
  // "\" (size 1) is skipped, and a result that already ends in one is left as it is.
  if (path.size() > 1 && path.back() == '\\' && full.back() != '\\') full += '\\';
  return full;
}

std::string NeedPath(const std::string& value, const std::string& caption) {
  if (IsBlank(value)) throw ZevaError(caption + " boş olamaz.");
  if (value.find_first_of("\r\n") != std::string::npos) throw ZevaError(caption + " satır sonu içeremez.");
  if (value.find_first_of("*?") != std::string::npos) throw ZevaError(caption + " joker karakter içeremez.");
  return Absolute(value);
}

void RequireLocalDrive(const std::string& path, const std::string& caption) {
  if (path.rfind("\\\\", 0) == 0) throw ZevaError(caption + " yerel diskte olmalı (UNC değil).");
  // FullPath drops the separator of a drive root ("D:"): the drive form is
  // what counts.
  if (!(path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path.size() == 2 || path[2] == '\\')))
    throw ZevaError(caption + " mutlak yerel disk yolu olmalı.");
}

// With equalCounts false, equal paths do not count as nested. The appended backslash keeps "C:\VM"
// from matching "C:\VM2", while "C:\VM\a" does match.
bool Nested(const std::string& a, const std::string& b, bool equalCounts) {
  std::string x = StripTrailing(a), y = StripTrailing(b);
  if (EqualsIgnoreCase(x, y)) return equalCounts;
  return StartsWithIgnoreCase(x, y + "\\") || StartsWithIgnoreCase(y, x + "\\");
}

void GuardUnrelated(const std::string& a, const std::string& b) {
  // Both values are made absolute again, so callers may pass raw or already resolved paths; equal
  // paths count as a clash here.
  if (Nested(Absolute(a), Absolute(b), true))
    throw ZevaError("Yedek hedefi, geçici alan ve geri yükleme alanı birbiriyle iç içe olamaz.");
}

std::string Join(const std::string& folder, const std::string& name) {
  return StripTrailing(folder) + "\\" + name;
}

// Trailing separators are dropped first, so "D:\Backups\x\" gives "x"; a path with no separator is
// returned whole.
std::string LeafName(const std::string& path) {
  std::string s = StripTrailing(path);
  size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace zeva::hyperv
