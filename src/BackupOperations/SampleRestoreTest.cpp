#include <string>
#include <vector>

#include "BackupOperations/BackupOperations.h"
#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "LongPaths/LongPaths.h"
#include "Models/Log.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::BackupOperations {
namespace {

constexpr int kMaxDrillFiles = 3;
constexpr int64_t kMaxDrillFileSize = 16 * 1024 * 1024;

// Read now, not taken from the scan: a file that has vanished since fails
// with the system's text, as any unreadable source would.
int64_t CurrentSize(const std::string& sourceFile) {
  const platform::FileInfo info = platform::Env::Current().Files().Stat(sourceFile);
  if (!info.exists || info.isDirectory)
    ThrowSystemError(winerr::kFileNotFound, LongPaths::Plain(sourceFile));
  return info.size;
}

bool StoredCopyExists(const std::string& storedCopy) {
  const platform::FileInfo info = platform::Env::Current().Files().Stat(storedCopy);
  return info.exists && !info.isDirectory;
}

void RunDrill(const BackupJob& job, const std::vector<std::string>& sourceFiles,
              const StopTest& stop, const std::string& drillFolder) {
  int verified = 0;
  for (const std::string& sourceFile : sourceFiles) {
    ThrowIfStopped(stop);
    if (verified >= kMaxDrillFiles) break;
    if (CurrentSize(sourceFile) > kMaxDrillFileSize) continue;

    // The same mapping as the copy run, so the drill reads what the run wrote.
    const std::string relative = EnterpriseBackup::Relative(job.SourcePath, sourceFile);
    const std::string storedCopy = LongPaths::Target(job.TargetPath.value_or(""), relative);
    if (!StoredCopyExists(storedCopy))
      throw ZevaError("Geri yükleme testinde dosya bulunamadı: " + relative);

    const std::string scratchCopy =
        Paths::Join(drillFolder, "restore-" + std::to_string(verified) + ".bin");
    FileOps::CopyNoOverwrite(storedCopy, scratchCopy);
    if (FileOps::Sha256File(storedCopy) != FileOps::Sha256File(scratchCopy))
      throw ZevaError("Geri yükleme testi SHA-256 karşılaştırması başarısız: " + relative);
    ++verified;
  }
  Log::Write(job.Id, "GERİ YÜKLEME TESTİ: " + std::to_string(verified) +
                         " küçük dosya geçici alana açılarak doğrulandı.");
}

// Never fails: the drill's own outcome stands whatever happens here.
void RemoveDrillFolder(const BackupJob& job, const std::string& drillFolder) {
  try {
    FileOps::DeleteTree(drillFolder);
  } catch (const std::exception& e) {
    Log::Write(job.Id, std::string("GEÇİCİ TEMİZLİK UYARISI: ") + e.what());
  }
}

}  // namespace

void SampleRestoreTest(const BackupJob& job, const std::vector<std::string>& sourceFiles,
                       const StopTest& stop) {
  // A folder of its own per drill, so drills of different processes never meet.
  const std::string drillFolder = Paths::Join(Paths::RestoreTest(), NewGuid());
  platform::Env::Current().Files().CreateDirectories(drillFolder);
  try {
    RunDrill(job, sourceFiles, stop, drillFolder);
  } catch (...) {
    RemoveDrillFolder(job, drillFolder);
    throw;
  }
  RemoveDrillFolder(job, drillFolder);
}

}  // namespace zeva::BackupOperations
