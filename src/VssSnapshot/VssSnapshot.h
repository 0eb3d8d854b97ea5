#pragma once

// A point-in-time, read-only view of the local volume that holds a job's
// source, made through the platform's snapshot provider and deleted again
// when the run ends.

#include <optional>
#include <string>

namespace zeva {

class VssSnapshot {
 public:
  // Fails with the product's refusal texts when the path is not local or the
  // volume cannot be snapshotted; a failed Create leaves no snapshot behind.
  static VssSnapshot Create(const std::string& localPath);

  ~VssSnapshot() { Dispose(); }
  VssSnapshot(VssSnapshot&& other) noexcept;
  VssSnapshot& operator=(VssSnapshot&&) = delete;
  VssSnapshot(const VssSnapshot&) = delete;
  VssSnapshot& operator=(const VssSnapshot&) = delete;

  // The source path re-rooted on the snapshot (extended form).
  const std::string& SourcePath() const { return sourcePath_; }
  // Deletes the snapshot; a failure is logged "VSS TEMİZLEME HATASI: ". Safe twice.
  void Dispose();

  // Deletes the snapshots that runs which were killed or crashed left
  // behind (where snapshots outlive their process), logging how many; a
  // failure is logged "VSS TEMİZLEME HATASI: ". Create calls it first, and
  // the service when it starts. Returns how many were deleted.
  static int RemoveLeftovers();

 private:
  VssSnapshot(std::string id, std::string sourcePath);
  std::optional<std::string> id_;
  std::string sourcePath_;
};

}  // namespace zeva
