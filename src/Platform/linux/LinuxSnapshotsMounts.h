#pragma once

// The mount table as the btrfs snapshot provider needs it: where each file
// system is mounted and of what type.

#include <string>
#include <vector>

namespace zeva::platform::linux_impl {

struct MountEntry {
  std::string point;  // mount point, host path without links
  std::string type;   // "btrfs", "ext4", "proc", ...
  bool readOnly = false;
};

// The mounts of this process's namespace in mount order (a later mount on
// the same point hides an earlier one). Empty when the table is unreadable.
std::vector<MountEntry> ReadMounts();

// Whether `path` is `folder` or lies below it (both host paths without
// links or trailing slashes).
bool IsAtOrBelow(const std::string& path, const std::string& folder);

// The mount that `canonical` (a host path without links) is reached through:
// the last mount whose point is the longest one at or above it.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& canonical);

// File systems that hold no one's files (kernel views, memory-backed
// scratch): a snapshot not covering them loses nothing.
bool IsPseudoFileSystem(const std::string& type);

}  // namespace zeva::platform::linux_impl
