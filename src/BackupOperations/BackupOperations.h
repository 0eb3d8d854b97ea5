#pragma once

// What closes a run (the restore drill and the overview log) and what an
// administrator starts by hand (verify and restore of a job's backup).

#include <string>
#include <string_view>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "BackupOperations/AlertSettings.h"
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
// The failure e-mail of a failed or stopped run, with the settings read
// fresh; nothing (not even a read) for a run that ended well, nothing said
// while alerts are off or have no host or recipient. Errors are logged
// "BİLDİRİM GÖNDERİLEMEDİ: " by PublishSummary. Holds the calling thread up
// to the 15-second sending limit.
void SendAlertIfNeeded(const BackupJob& job, const BackupResult& result,
                       const std::string& reportPath);
// alert-settings.xml as it stands now; all defaults when it does not exist.
AlertSettings ReadAlertSettings();
// Seals the password in machine scope into PasswordProtected and writes the
// whole settings record back (through alert-settings.xml.tmp and one-step
// replacement); a settings file that does not read stays as it is.
void SetMailPassword(std::string_view password);

// A copy-only full backup of `database` on SQL Server `server` into
// `destination` (a rooted .bak path as the server sees it), then RESTORE
// VERIFYONLY of that file; argument errors are refused before connecting.
void SqlServerBackup(const std::string& server, const std::string& database,
                     const std::string& destination);
// The two statements, in order, with the name as a delimited identifier and
// the path as a Unicode literal: nothing else from outside goes into them.
std::vector<std::string> SqlServerBackupStatements(const std::string& database,
                                                   const std::string& destination);
std::string QuoteSqlIdentifier(const std::string& name);      // [a]]b]
std::string QuoteSqlUnicodeLiteral(const std::string& text);  // N'a''b'

// Number of source files whose backup copy has the same SHA-256; fails at the
// first mismatch with "Dosya doğrulanamadı: " + path.
int VerifyStoredFiles(const BackupJob& job);
// Restores the job's current copies into an existing empty folder, each
// verified at once; never overwrites; leaves out the product's work names.
void RestoreTo(const BackupJob& job, const std::string& destination);

}  // namespace zeva::BackupOperations
