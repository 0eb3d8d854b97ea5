/*
 * Reads the kernel's mount table for this process into MountEntry values (mount point, type,
 * read-only flag) and answers path questions over them. These cover whether a path lies at or
 * below a folder, which mount holds a path, and whether a type is a kernel or memory view.
 */
#include "Platform/linux/LinuxSnapshotsMounts.h"

#include <fstream>
#include <set>
#include <sstream>

namespace zeva::platform::linux_impl {
namespace {

// Mount points in the table escape space, tab, newline and backslash as
// three octal digits.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash followed by three octal digits becomes one byte, so "\040" yields a space; any
    // other backslash is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<MountEntry> ReadMounts() {
  std::vector<MountEntry> mounts;
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    // id parent major:minor root point options [optional...] - type source super
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options, field;
    if (!(fields >> id >> parent >> device >> root >> point >> options)) continue;
    // Optional fields run up to a lone "-"; a line that never reaches it, or has no type after it,
    // is skipped.
    while (fields >> field && field != "-") {
    }
    MountEntry entry;
    if (field != "-" || !(fields >> entry.type)) continue;
    entry.point = Unescape(point);
    // Only an "ro" or "ro,..." option list counts as read-only, so "rw,ro" is not.
    entry.readOnly = options == "ro" || options.starts_with("ro,");
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  // The slash check keeps "/data2" from counting as below "/data".
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          path[folder.size()] == '/');
}

const MountEntry* MountHolding(const std::vector<MountEntry>& mounts,
                               const std::string& canonical) {
  const MountEntry* best = nullptr;
  for (const MountEntry& mount : mounts)
    if (IsAtOrBelow(canonical, mount.point) &&
        (best == nullptr || mount.point.size() >= best->point.size()))
      best = &mount;
  return best;
}

bool IsPseudoFileSystem(const std::string& type) {
  static const std::set<std::string> kTypes = {
      "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2", "configfs",
      "debugfs",    "devpts",      "devtmpfs", "efivarfs", "fusectl", "hugetlbfs",
      "mqueue",     "nsfs",        "proc",     "pstore",   "ramfs",   "rpc_pipefs",
      "securityfs", "selinuxfs",   "sysfs",    "tmpfs",    "tracefs"};
  return kTypes.count(type) != 0;
}

}  // namespace zeva::platform::linux_impl
