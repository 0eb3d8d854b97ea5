/*
 * Maps the product's Windows-form paths to host paths and back through a DriveTable of upper-case
 * letter to host folder, with C: pinned to the root. ParseDriveTable reads configuration text;
 * CurrentDriveTable loads the file once, and SetDriveTableForTests replaces it. ToHostPath strips
 * the extended prefixes, refuses UNC, dot and drive-relative forms, and places the remainder under
 * the drive's folder. ToWindowsPath picks the deepest mapped folder holding a path. Both split
 * paths into components, so repeated or trailing separators disappear.
 */
#include "Platform/linux/HostPaths.h"

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "Common/Error.h"
#include "Common/Text.h"

namespace zeva::platform::linux_impl {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Splits at both '\' and '/' and drops empty pieces: "/a//b/" gives {"a","b"}; "" and "/" give {}.
std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// "." and ".." are names only to the kernel: in the product's paths they are
// never resolved (the extended form keeps them), so a path holding one is
// refused rather than handed on, where it could climb out of its folder.
bool HasDotComponent(std::string_view path) {
  for (std::string_view part : SplitComponents(path))
    if (part == "." || part == "..") return true;
  return false;
}

std::string Join(const std::vector<std::string_view>& parts, char separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Host path of `rest` ("\x\y" or "") below the folder `root` ("" = "/").
std::string BelowRoot(const std::string& root, std::string_view rest) {
  auto parts = SplitComponents(rest);
  // Root "/srv/d" with rest "\x\y" gives "/srv/d/x/y"; an empty rest gives the root itself, with
  // "" meaning "/".
  if (parts.empty()) return root.empty() ? "/" : root;
  return root + "/" + Join(parts, '/');
}

DriveTable WithSystemDrive(DriveTable table) {
  // Overrides any C= line from the file.
  table['C'] = "";
  return table;
}

}  // namespace

DriveTable ParseDriveTable(std::string_view text) {
  DriveTable table;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::string entry = Trim(line);
    if (entry.empty() || entry[0] == '#') continue;
    size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string letter = Trim(entry.substr(0, equals));
    std::string folder = Trim(entry.substr(equals + 1));
    if (letter.size() != 1 || !IsAsciiLetter(letter[0])) continue;
    if (folder.empty() || folder[0] != '/' || HasDotComponent(folder)) continue;
    // BelowRoot normalizes the folder ("/srv//d/" gives "/srv/d"), and "/" is stored as "" to
    // match C:. A later line for the same letter replaces an earlier one.
    table[UpperLetter(letter[0])] = BelowRoot("", folder) == "/" ? "" : BelowRoot("", folder);
  }
  return WithSystemDrive(std::move(table));
}

namespace {

DriveTable& CurrentDriveTable() {
  // Runs once; a missing or unreadable file leaves only C:, and the file is not read again.
  static DriveTable table = [] {
    std::ifstream file(kDriveTableFile);
    if (!file) return WithSystemDrive({});
    std::stringstream content;
    content << file.rdbuf();
    return ParseDriveTable(content.str());
  }();
  return table;
}

}  // namespace

const DriveTable& MachineDriveTable() { return CurrentDriveTable(); }

void SetDriveTableForTests(DriveTable table) {
  CurrentDriveTable() = WithSystemDrive(std::move(table));
}

std::string ToHostPath(const std::string& windowsPath, const DriveTable& drives) {
  std::string_view path = windowsPath;
  if (path.empty()) ThrowSystemError(winerr::kInvalidName);

  // "\\?\" and "\\.\" only switch off Windows' own name parsing; what follows
  // is a drive path or "UNC\server\share".
  bool prefixed = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                  (path[2] == '?' || path[2] == '.') && IsSeparator(path[3]);
  if (prefixed) {
    path.remove_prefix(4);
    // "\\?\UNC" and "\\?\UNC\..." are refused here; "\\?\UNCx" goes on and is refused later as a
    // prefixed path without a drive.
    if (path.size() >= 3 && StartsWithIgnoreCase(path, "UNC") &&
        (path.size() == 3 || IsSeparator(path[3]))) {
      ThrowSystemError(winerr::kBadNetPath, windowsPath);
    }
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    ThrowSystemError(winerr::kBadNetPath, windowsPath);
  }
  // Checked after the prefix is removed, so "\\?\C:\a\.." is refused as well.
  if (HasDotComponent(path)) ThrowSystemError(winerr::kInvalidName, windowsPath);

  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    std::string_view rest = path.substr(2);
    // "C:x" is refused; a bare "C:" maps to the drive's folder.
    if (!rest.empty() && !IsSeparator(rest[0])) ThrowSystemError(winerr::kInvalidName, windowsPath);
    auto drive = drives.find(UpperLetter(path[0]));
    if (drive == drives.end()) ThrowSystemError(winerr::kPathNotFound, windowsPath);
    return BelowRoot(drive->second, rest);
  }
  if (prefixed) ThrowSystemError(winerr::kInvalidName, windowsPath);
  // A rooted path without a letter belongs to C:: "\x" gives "/x".
  if (IsSeparator(path[0])) return BelowRoot("", path);
  auto parts = SplitComponents(path);
  return parts.empty() ? std::string(".") : Join(parts, '/');
}

std::string ToHostPath(const std::string& windowsPath) {
  return ToHostPath(windowsPath, MachineDriveTable());
}

std::string ToWindowsPath(const std::string& hostPath, const DriveTable& drives) {
  // Relative host paths only get their separators turned: "a/b" gives "a\b".
  if (hostPath.empty() || hostPath[0] != '/') return Join(SplitComponents(hostPath), '\\');
  std::string clean = BelowRoot("", hostPath);
  char letter = 'C';
  std::string root;
  for (const auto& [driveLetter, folder] : drives) {
    // Root entries never match, so C: is the fallback. Only a strictly longer folder replaces the
    // current match, so the deepest one wins, and on a tie the earlier letter stays. The boundary
    // test keeps "/srv/dd" out of D=/srv/d.
    if (folder.empty() || folder.size() <= root.size()) continue;
    bool below = clean == folder ||
                 (clean.size() > folder.size() && clean.compare(0, folder.size(), folder) == 0 &&
                  clean[folder.size()] == '/');
    if (below) {
      letter = driveLetter;
      root = folder;
    }
  }
  std::string rest = clean.substr(root.size());
  // With D=/srv/d: "/srv/d/x" gives "D:\x", "/srv/d" gives "D:\", "/etc" gives "C:\etc".
  return std::string(1, letter) + ":\\" + Join(SplitComponents(rest), '\\');
}

std::string ToWindowsPath(const std::string& hostPath) {
  return ToWindowsPath(hostPath, MachineDriveTable());
}

std::string OnSystemDrive(const std::string& windowsPath, const DriveTable& drives) {
  // A table with only C: at the root makes every absolute result come back under C:.
  return ToWindowsPath(ToHostPath(windowsPath, drives), DriveTable{{'C', ""}});
}

// Trailing slashes are ignored and repeated ones collapse: "/a//b/" gives "/a", "/a" gives "/",
// "/" gives "/", and "a" or "" gives ".".
std::string HostParent(const std::string& hostPath) {
  size_t end = hostPath.size();
  while (end > 1 && hostPath[end - 1] == '/') --end;
  size_t slash = hostPath.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  while (slash > 0 && hostPath[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace zeva::platform::linux_impl
