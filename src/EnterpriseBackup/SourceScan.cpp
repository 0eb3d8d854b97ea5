#include "EnterpriseBackup/SourceScan.h"

#include <cmath>

#include "Common/Error.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/SourceWalk.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {

bool MassChangeExceeded(const BackupJob& job, const ChangeCount& count) {
  if (!job.ProtectMassChanges || count.existing < kMassChangeMinimumExisting) return false;
  // changed * 100 / existing > limit, kept in integers so that a share just
  // above the limit is not lost to rounding.
  return count.changed * 100 > static_cast<int64_t>(job.MaxChangePercent) * count.existing;
}

std::string MassChangeMessage(const ChangeCount& count) {
  const double percent =
      static_cast<double>(count.changed) * 100.0 / static_cast<double>(count.existing);
  return "TOPLU DEĞİŞİKLİK UYARISI: " + std::to_string(count.changed) + "/" +
         std::to_string(count.existing) + " mevcut dosya değişmiş (%" +
         std::to_string(std::llround(percent)) +
         "). Olası fidye yazılımı/beklenmeyen değişiklik; yedekleme güvenlik için durduruldu.";
}

SourceList ScanSource(const BackupJob& readJob, const StopTest& stop, BackupResult& result,
                      LiveProgress& progress) {
  platform::FileSystem& files = platform::Env::Current().Files();
  SourceList list;
  ChangeCount count;
  WalkSource(readJob, stop, result, [&](const std::string& file, const platform::FileInfo& info) {
    list.files.push_back(file);
    progress.Scanned = static_cast<int32_t>(list.files.size());
    progress.Errors = result.Errors;
    progress.Publish(false);
    const platform::FileInfo copy = files.Stat(Target(readJob, file));
    list.scanned.push_back(ScannedFile{info, copy});
    if (!IsExistingFile(copy)) return;
    ++count.existing;
    if (FileChanged(info, copy)) ++count.changed;
  });
  if (MassChangeExceeded(readJob, count)) throw ZevaError(MassChangeMessage(count));
  // The list lives through the whole copy; give back the growth reserve.
  list.files.shrink_to_fit();
  list.scanned.shrink_to_fit();
  return list;
}

}  // namespace zeva::EnterpriseBackup
