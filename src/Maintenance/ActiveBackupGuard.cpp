/*
 * Scans the XML records in the progress folder and reports a backup as running when a record says
 * Running and was updated within the last two minutes. The first such record ends the scan. A
 * missing folder yields false.
 */
#include "Maintenance/ActiveBackupGuard.h"

#include "Common/Error.h"
#include "LiveProgress/LiveProgress.h"
#include "Maintenance/InstallLayout.h"

namespace zeva::maintenance {
namespace {

constexpr Ticks kActiveWindow = 2 * kTicksPerMinute;
constexpr size_t kMaxRecordBytes = 64 * 1024;

bool EndsWithXml(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0;
}

}  // namespace

bool ActiveBackupFound(platform::MaintenanceHost& host, const std::string& progressFolder,
                       Ticks nowUtc) {
  if (!host.IsFolder(progressFolder)) return false;
  for (const platform::FolderEntry& entry : host.List(progressFolder)) {
    if (!entry.isFile || entry.isLink || !EndsWithXml(entry.name)) continue;
    try {
      ProgressInfo record = ProgressStore::Parse(
          host.ReadSmallFile(Join(progressFolder, entry.name), kMaxRecordBytes));
      // The comparison is strict, so a record updated exactly two minutes before nowUtc no longer
      // blocks.
      if (record.Running && record.UpdatedUtc > nowUtc - kActiveWindow) return true;
    } catch (const ZevaError&) {
      // Unreadable or damaged: no proof of a running backup.
    }
  }
  return false;
}

}  // namespace zeva::maintenance
