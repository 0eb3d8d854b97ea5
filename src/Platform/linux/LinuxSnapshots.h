#pragma once

#include <map>
#include <mutex>
#include <string>

#include "Platform/Platform.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {

// Read-only btrfs snapshots. A path's volume is the btrfs subvolume that
// holds it, wherever that is mounted and whatever drive the path is on, so
// a source on its own file system, on a nested subvolume or at a mount
// point is snapshotted whole. A snapshot lives in "<mount point>/.zeva-
// snapshots/<32 hex digits>", the mount point being the one the subvolume
// is reached through; the folder is root's, mode 0700, so nobody else can
// place anything there. The id is the snapshot's host path; its device path
// is the Windows form ("\\?\X:\...") of the volume root inside it. Any
// other file system is refused (Supports false, Create kNotSupported).
//
// While a snapshot is in use its root folder is held under an exclusive
// lock (flock) by the process that made it; the kernel drops the lock when
// that process ends, however it ends. A snapshot in a snapshot folder that
// nobody holds is a leftover and RemoveLeftovers deletes it.
class LinuxSnapshots : public SnapshotProvider {
 public:
  static constexpr const char* kSnapshotFolderName = ".zeva-snapshots";

  // The subvolume root that holds the path (links resolved; a missing tail
  // is kept as it is) and the mounts and nested subvolumes inside the path;
  // on any other file system, the path itself so that Supports refuses it.
  Location Locate(const std::string& fullPath) override;
  bool Supports(const std::string& volumeRoot) override;
  Snapshot Create(const std::string& volumeRoot) override;
  // Deletes only a read-only subvolume in a snapshot folder as described
  // above: an id of any other form or place fails with kInvalidParameter
  // and nothing is touched.
  void Delete(const std::string& id) override;
  // Looks in the snapshot folder at every writable btrfs mount point.
  int RemoveLeftovers() override;

 private:
  std::mutex mutex_;
  std::map<std::string, UniqueFd> inUse_;  // id -> its root folder, locked
};

// The Windows code for an errno from a snapshot ioctl.
int SnapshotErrorCode(int err);

}  // namespace zeva::platform::linux_impl
