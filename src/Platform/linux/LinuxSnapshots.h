#pragma once

#include <string>

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// Read-only btrfs snapshots. A drive ("X:\", mapped to its host folder as
// HostPaths does) can be snapshotted when its folder lies on btrfs; the
// snapshot is taken of the subvolume that holds the folder and kept in
// "<subvolume root>/.zeva-snapshots/<32 hex digits>" (folder mode 0700).
// The snapshot's id is that host path; its device path is the Windows form
// ("\\?\X:\...") of the drive's folder inside the snapshot. Any other file
// system is refused (Supports false, Create kNotSupported).
class LinuxSnapshots : public SnapshotProvider {
 public:
  static constexpr const char* kSnapshotFolderName = ".zeva-snapshots";

  bool Supports(const std::string& volumeRoot) override;
  Snapshot Create(const std::string& volumeRoot) override;
  // Deletes only a read-only subvolume that this provider made: an id of any
  // other form or place fails with kInvalidParameter and nothing is touched.
  void Delete(const std::string& id) override;
};

// The Windows code for an errno from a snapshot ioctl.
int SnapshotErrorCode(int err);

}  // namespace zeva::platform::linux_impl
