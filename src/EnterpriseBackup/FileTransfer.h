#pragma once

// The work done for each file of a run: the skip decision, the free-space
// check, attempts with waits, the transfer into a work file with resume,
// verification and the commit that never exposes a half-written copy.
//
// Work files of a destination live in <target>\.zeva_work\<job id>\ under the
// lowercase SHA-256 of the destination's everyday path, upper-cased:
// ".part" (the copy being built), ".meta" (the source signature, UTF-8 with
// byte-order mark: "<size>:<last-write ticks>:<sha256 of the upper-cased
// extended source path>"), ".rollback" (the old copy during a commit when
// versions are off).

#include <exception>
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "EnterpriseBackup/RunReport.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Models.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {

constexpr int64_t kFreeSpaceMargin = 16 * 1024 * 1024;

// A copy "exists" only as a file: a folder standing where a file's copy
// belongs is never skipped, compared, archived or replaced; the commit's
// rename then fails and the file counts as an error.
inline bool IsExistingFile(const platform::FileInfo& info) {
  return info.exists && !info.isDirectory;
}
constexpr Ticks kTimeTolerance = 2 * kTicksPerSecond;

// Handles one source file completely: exactly one of Copied, Skipped, Errors
// goes up and exactly one report row is written. Passes on RunStopped, and a
// failure to map the file (which the scan has already survived).
void CopyOne(const BackupJob& job, const std::string& file, BackupResult& result,
             const StopTest& stop, RunReport& report, LiveProgress& progress);

// Sizes differ or last-write times differ by more than 2 seconds; true when
// the copy does not exist.
bool FileChanged(const std::string& source, const std::string& dest);
bool FileChanged(const platform::FileInfo& source, const platform::FileInfo& dest);
// SHA-256 of the whole file, 64 uppercase hex digits.
std::string FileHash(const std::string& path);
// "YETKİ", "UZUN_YOL", "KİLİTLİ_DOSYA", "AĞ_KESİNTİSİ", "DİSK_DOLU" or "DOSYA_HATASI".
std::string Classify(const std::exception& error);

// Brings the ".part" of `dest` to a complete, verified copy of `src`.
void BuildPartial(const BackupJob& job, const std::string& src, const std::string& dest,
                  const platform::FileInfo& before, const StopTest& stop, LiveProgress& progress);
bool PrefixMatches(const std::string& src, const std::string& part, int64_t size,
                   const StopTest& stop);

// Wait after failed attempt i: 750 * 2^i ms, at most 15,000.
int RetryWaitMs(int attempt);
// The work folder of the job in the target and the base path of dest's work files.
std::string WorkFolder(const BackupJob& job);
std::string WorkBase(const BackupJob& job, const std::string& dest);

}  // namespace zeva::EnterpriseBackup
