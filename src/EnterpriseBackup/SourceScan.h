#pragma once

// The scan before the copy: the source walk turned into the run's work list,
// and the mass-change guard that stops a run before it copies anything when
// an unusual share of the files already backed up has changed (a sign of
// ransomware or of a wrong source).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/RunReport.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Models.h"

namespace zeva::EnterpriseBackup {

inline constexpr int64_t kMassChangeMinimumExisting = 20;

// Source files whose copy exists, and those of them that differ from it by
// size or by more than 2 seconds of last-write time.
struct ChangeCount {
  int64_t existing = 0;
  int64_t changed = 0;
};

// ProtectMassChanges on, at least 20 existing copies, and changed * 100 /
// existing (with fractions) above MaxChangePercent.
bool MassChangeExceeded(const BackupJob& job, const ChangeCount& count);
// "TOPLU DEĞİŞİKLİK UYARISI: c/e mevcut dosya değişmiş (%p). ..." with p
// rounded to a whole number, halves away from zero.
std::string MassChangeMessage(const ChangeCount& count);

// The run's work list: source files (extended form, walk order) and, at the
// same index, what the scan saw of each file and of its copy (a deque: it
// grows without the doubling and the copying of a vector, which matters for
// hundreds of thousands of files).
struct SourceList {
  std::vector<std::string> files;
  std::deque<ScannedFile> scanned;
};

// Why the later of two files whose destinations differ only in letter case
// is left out (`first` is the relative name of the one that is copied).
std::string CaseTwinMessage(const std::string& first);

// Walks the read job's source and returns its files, each destination
// examined once. Fails with the mass-change message, with a refusal of the
// path rules or a failure to examine a destination; passes on RunStopped.
// Walk errors are counted in result.Errors. Files and folders that cannot be
// backed up (see WalkSource), and each later file whose destination differs
// from an earlier one's only in letter case (they would overwrite each other
// on a target that ignores case, as the product's paths do), are left out of
// the list and fail on their own: an error, a log line and a report row each.
SourceList ScanSource(const BackupJob& readJob, const StopTest& stop, BackupResult& result,
                      LiveProgress& progress, RunReport& report);

}  // namespace zeva::EnterpriseBackup
