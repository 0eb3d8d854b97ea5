#include "EnterpriseBackup/SourceScan.h"

#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Common/Error.h"
#include "EnterpriseBackup/CopyExaminer.h"
#include "EnterpriseBackup/CopyPhase.h"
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

namespace {

void CountChange(const ScannedFile& scanned, ChangeCount& count) {
  if (!IsExistingFile(scanned.copy)) return;
  ++count.existing;
  if (FileChanged(scanned.source, scanned.copy)) ++count.changed;
}

// A failure while walking (a refused name, a stop) comes after the copies
// already queued: one of those that could not be examined goes first.
template <typename Walk>
std::deque<platform::FileInfo> WalkThenExamine(CopyExaminer& examiner, Walk walk) {
  try {
    walk();
  } catch (...) {
    examiner.Finish();
    throw;
  }
  return examiner.Finish();
}

}  // namespace

SourceList ScanSource(const BackupJob& readJob, const StopTest& stop, BackupResult& result,
                      LiveProgress& progress) {
  platform::FileSystem& files = platform::Env::Current().Files();
  const int threads = TransfersInFlight(readJob);
  std::optional<CopyExaminer> examiner;
  if (threads > 1) examiner.emplace(threads);

  SourceList list;
  const auto walk = [&] {
    WalkSource(readJob, stop, result, [&](const std::string& file, const platform::FileInfo& info) {
      list.files.push_back(file);
      progress.Scanned = static_cast<int32_t>(list.files.size());
      progress.Errors = result.Errors;
      progress.Publish(false);
      std::string copy = Target(readJob, file);
      if (examiner) {
        list.scanned.push_back(ScannedFile{info, platform::FileInfo{}});
        examiner->Add(std::move(copy));
      } else {
        list.scanned.push_back(ScannedFile{info, files.Stat(copy)});
      }
    });
  };
  if (examiner) {
    const std::deque<platform::FileInfo> copies = WalkThenExamine(*examiner, walk);
    for (size_t i = 0; i < copies.size(); ++i) list.scanned[i].copy = copies[i];
  } else {
    walk();
  }

  ChangeCount count;
  for (const ScannedFile& scanned : list.scanned) CountChange(scanned, count);
  if (MassChangeExceeded(readJob, count)) throw ZevaError(MassChangeMessage(count));
  // The list lives through the whole copy; give back the growth reserve.
  list.files.shrink_to_fit();
  return list;
}

}  // namespace zeva::EnterpriseBackup
