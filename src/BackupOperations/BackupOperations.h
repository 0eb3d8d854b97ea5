#pragma once

// What closes a run (the restore drill and the overview log) and what an
// administrator starts by hand (verify and restore of a job's backup).

#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "Models/Models.h"

namespace zeva::BackupOperations {

// Copies up to three stored copies of at most 16 MiB (the first of
// `sourceFiles`, extended form, scan order) into a scratch folder below
// RestoreTest and compares digests. Fails on a missing or differing copy;
// passes on RunStopped.
void SampleRestoreTest(const BackupJob& job, const std::vector<std::string>& sourceFiles,
                       const StopTest& stop);

// Appends "<utc with 7 fraction digits>Z|<id>|<BAŞARILI|KISMİ/HATA|DURDURULDU>|c|s|e"
// + CR LF to Reports\overview.log, then the failure alert.
void PublishSummary(const BackupJob& job, const BackupResult& result,
                    const std::string& reportPath);
std::string OverviewLine(Ticks utc, const std::string& jobId, const BackupResult& result);
// The failure e-mail of a failed or stopped run; errors are logged
// "BİLDİRİM GÖNDERİLEMEDİ: " by PublishSummary.
void SendAlertIfNeeded(const BackupJob& job, const BackupResult& result,
                       const std::string& reportPath);

// Number of source files whose backup copy has the same SHA-256; fails at the
// first mismatch with "Dosya doğrulanamadı: " + path.
int VerifyStoredFiles(const BackupJob& job);
// Restores the job's current copies into an existing empty folder, each
// verified at once; never overwrites; leaves out the product's work names.
void RestoreTo(const BackupJob& job, const std::string& destination);

}  // namespace zeva::BackupOperations
