/*
 * Creates a volume snapshot for a local drive path and keeps the snapshot's id and the matching
 * path inside the snapshot. Create checks the path, removes leftover snapshots, locates and checks
 * the volume, and then creates the snapshot. Any failure after that point deletes the snapshot
 * again. Dispose deletes it once, and a move passes the id on so that only one object owns it.
 */
#include "VssSnapshot/VssSnapshot.h"

#include <exception>
#include <utility>

#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "Models/Log.h"
#include "Platform/Platform.h"

namespace zeva {
namespace {

// Full path of a local drive path ("D:" for the root, "D:\x\y" below it);
// nothing when it has no drive-letter root.
std::optional<std::string> LocalFullPath(const std::string& localPath) {
  try {
    std::string full = BackupEngine::Normalize(localPath);
    // Only a result with a drive letter and colon, such as "D:\x", counts; a Normalize error also
    // gives nothing.
    if (full.size() >= 2 && full[1] == ':') return full;
  } catch (const ZevaError&) {
  }
  return std::nullopt;
}

std::string WithoutTrailingBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

void DeleteQuietly(platform::SnapshotProvider& provider, const std::string& id) {
  try {
    provider.Delete(id);
  } catch (...) {
  }
}

}  // namespace

VssSnapshot VssSnapshot::Create(const std::string& localPath) {
  // A leading double backslash marks a UNC path, which this provider cannot snapshot.
  if (IsBlank(localPath) || localPath.starts_with("\\\\"))
    throw ZevaError(
        "VSS yalnızca bu Windows bilgisayarındaki yerel disklerde kullanılabilir. NAS/UNC için "
        "kaynak cihaz snapshot'u gerekir.");
  const std::optional<std::string> full = LocalFullPath(localPath);
  if (!full) throw ZevaError("VSS için yerel Windows disk harfi gerekiyor.");

  auto& provider = platform::Env::Current().Snapshots();
  // Clears earlier leftovers before creating a new snapshot; their errors are logged, never
  // thrown.
  RemoveLeftovers();
  const platform::SnapshotProvider::Location volume = provider.Locate(*full);
  if (!provider.Supports(volume.volumeRoot))
    throw ZevaError("Bu VSS uygulaması yalnızca yerel NTFS birimlerini destekler.");
  const platform::SnapshotProvider::Snapshot snapshot = provider.Create(volume.volumeRoot);

  // From here on the snapshot exists: a failure must not leave it behind.
  try {
    if (snapshot.devicePath.empty()) throw ZevaError("VSS DeviceObject bulunamadı.");
    // Folders in `apart` sit on separate volumes and appear empty in this snapshot, so each one is
    // logged.
    for (const std::string& folder : volume.apart)
      Log::Write(std::nullopt, "VSS UYARISI: " + folder +
                                   " ayrı bir birim; anlık görüntüde boş görünür, içindekiler "
                                   "bu çalıştırmada yedeklenmez.");
    // Trailing backslashes are stripped so that exactly one separator joins the device path and
    // `below`; an empty `below` leaves the path ending in a backslash.
    std::string sourcePath = WithoutTrailingBackslashes(snapshot.devicePath) + "\\" + volume.below;
    return VssSnapshot(snapshot.id, std::move(sourcePath));
  } catch (...) {
    // Deletion errors are swallowed so that the original exception is the one rethrown.
    DeleteQuietly(provider, snapshot.id);
    throw;
  }
}

// Returns the number removed, or 0 when removal threw.
int VssSnapshot::RemoveLeftovers() {
  try {
    const int removed = platform::Env::Current().Snapshots().RemoveLeftovers();
    if (removed > 0)
      Log::Write(std::nullopt, "Yarıda kalan çalıştırmalardan kalan " + std::to_string(removed) +
                                   " VSS anlık görüntüsü silindi.");
    return removed;
  } catch (const std::exception& e) {
    Log::Write(std::nullopt, std::string("VSS TEMİZLEME HATASI: ") + e.what());
    return 0;
  }
}

VssSnapshot::VssSnapshot(std::string id, std::string sourcePath)
    : id_(std::move(id)), sourcePath_(std::move(sourcePath)) {}

// The moved-from object's id becomes nullopt, so its Dispose does nothing.
VssSnapshot::VssSnapshot(VssSnapshot&& other) noexcept
    : id_(std::exchange(other.id_, std::nullopt)), sourcePath_(std::move(other.sourcePath_)) {}

void VssSnapshot::Dispose() {
  if (!id_) return;
  // The id is cleared before Delete, so a second Dispose, or one after a failed delete, does
  // nothing.
  const std::string id = std::exchange(id_, std::nullopt).value();
  try {
    platform::Env::Current().Snapshots().Delete(id);
  } catch (const std::exception& e) {
    Log::Write(std::nullopt, std::string("VSS TEMİZLEME HATASI: ") + e.what());
  }
}

}  // namespace zeva
