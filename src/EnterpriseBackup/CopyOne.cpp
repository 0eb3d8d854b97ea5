#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/TransferSteps.h"
#include "EnterpriseBackup/Versions.h"
#include "Models/Log.h"

namespace zeva::EnterpriseBackup {
namespace {

std::string ParentFolder(const std::string& path) {
  const size_t separator = path.find_last_of('\\');
  return separator == std::string::npos ? path : path.substr(0, separator);
}

bool ShouldSkip(const BackupJob& job, const std::string& file, const std::string& dest,
                const platform::FileInfo& sourceInfo, const platform::FileInfo& destInfo) {
  if (SkippedByScan(job, ScannedFile{sourceInfo, destInfo})) return true;
  // What is left to decide needs the contents: same size and time, hashes asked for.
  return IsExistingFile(destInfo) && job.ConflictMode == ConflictMode::ChangedOnly &&
         job.CompareHash && !FileChanged(sourceInfo, destInfo) && FileHash(file) == FileHash(dest);
}

// Clean-up after a commit: the new copy is in place, so a work file that
// cannot be removed now only costs a restart of a later transfer. A ".meta"
// is only there when the transfer kept one (an older one went at its start).
void RemoveCommittedWorkFiles(const WorkFiles& work, bool rollbackLeft, bool metaKept) {
  try {
    if (rollbackLeft) DeleteIfExists(work.rollback);
    if (metaKept) DeleteIfExists(work.meta);
  } catch (const std::exception&) {
  }
}

// A source that is gone leaves nothing its work files could be continued
// from. Best effort: the file fails as vanished either way.
void RemoveWorkFilesOfVanished(const WorkFiles& work) {
  try {
    DeleteIfExists(work.part);
    DeleteIfExists(work.meta);
  } catch (const std::exception&) {
  }
}

// The destination folder, with the file's attempts and waits: a connection
// the server dropped since the folder was last needed fails the first call.
void EnsureDestinationWithRetries(const BackupJob& job, const std::string& folder,
                                  const StopTest& stop, RunWide& run) {
  const int attempts = std::clamp(job.RetryCount, kMinAttempts, kMaxAttempts);
  for (int attempt = 0;; ++attempt) {
    try {
      ThrowIfStopped(stop);
      run.folders.EnsureDestination(folder);
      return;
    } catch (const RunStopped&) {
      throw;
    } catch (const std::exception& error) {
      if (!IsRetriable(error) || attempt + 1 >= attempts) throw;
      run.folders.Forget();
      platform::Env::Current().Time().SleepMs(RetryWaitMs(attempt));
    }
  }
}

// Attempts until one commits. Returns the committed copy's digest ("kapalı"
// when verification is off); throws the last error otherwise.
std::string TransferWithRetries(const BackupJob& job, const std::string& file,
                                const std::string& dest, const platform::FileInfo& before,
                                const StopTest& stop, ByteProgress& bytes, RunWide& run) {
  const int attempts = std::clamp(job.RetryCount, kMinAttempts, kMaxAttempts);
  const WorkFiles work = WorkFilesOf(job, dest);
  TransferBuffers buffers;
  for (int attempt = 0;; ++attempt) {
    try {
      ThrowIfStopped(stop);
      run.folders.EnsureWork(WorkFolder(job));
      const bool workAbsent =
          attempt == 0 && run.work.KnownAbsent(WorkFolder(job), WorkBase(job, dest));
      // The verified ".part" is renamed, never rewritten, into the
      // destination, so its digest is the committed copy's digest.
      const std::string digest =
          BuildPartial(job, file, dest, before, stop, bytes, run.bandwidth, buffers, workAbsent);
      const OldCopy oldCopy = Commit(job, dest, work);
      RemoveCommittedWorkFiles(work, oldCopy == OldCopy::kRollbackLeft, KeepsSignature(job, before));
      try {
        TrimAfterCommit(job, dest, oldCopy == OldCopy::kVersionKept, run.versions);
      } catch (const std::exception& error) {
        Log::Write(job.Id, std::string("SAKLAMA UYARISI: ") + error.what());
      }
      return job.VerifyAfterCopy ? digest : std::string("kapalı");
    } catch (const RunStopped&) {
      throw;
    } catch (const std::exception& error) {
      if (SourceIsGone(error, file)) {
        RemoveWorkFilesOfVanished(work);
        throw SourceVanished();
      }
      if (!IsRetriable(error) || attempt + 1 >= attempts) throw;
      run.folders.Forget();
      platform::Env::Current().Time().SleepMs(RetryWaitMs(attempt));
    }
  }
}

}  // namespace

void FailedWork::Add(const std::string& workBase) {
  const size_t separator = workBase.find_last_of('\\');
  std::lock_guard lock(mutex_);
  names_.insert(workBase.substr(separator + 1));
}

std::unordered_set<std::string> FailedWork::Names() {
  std::lock_guard lock(mutex_);
  return names_;
}

bool KnownFolders::Known(const std::unordered_set<std::string>& set, const std::string& folder) {
  std::lock_guard lock(mutex_);
  return set.contains(folder);
}

void KnownFolders::Add(std::unordered_set<std::string>& set, const std::string& folder) {
  std::lock_guard lock(mutex_);
  set.insert(folder);
}

void KnownFolders::EnsureDestination(const std::string& folder) {
  if (Known(destinations_, folder)) return;
  auto& files = platform::Env::Current().Files();
  files.CreateDirectories(folder);
  // Links are never written through; a folder that is one stays unknown, so
  // every file below it fails the same way.
  if (files.Stat(folder).isLink) throw ZevaError(kLinkMessagePrefix + folder);
  Add(destinations_, folder);
}

void KnownFolders::EnsureWork(const std::string& folder) {
  if (Known(work_, folder)) return;
  platform::Env::Current().Files().CreateDirectories(folder);
  Add(work_, folder);
}

void KnownFolders::Forget() {
  std::lock_guard lock(mutex_);
  destinations_.clear();
  work_.clear();
}

bool SkippedByScan(const BackupJob& job, const ScannedFile& scanned) {
  if (!IsExistingFile(scanned.copy)) return false;
  switch (job.ConflictMode) {
    case ConflictMode::SkipExisting:
      return true;
    case ConflictMode::OverwriteAlways:
      return false;
    case ConflictMode::ChangedOnly:
      return !job.CompareHash && !FileChanged(scanned.source, scanned.copy);
  }
  return false;
}

FileOutcome TransferFile(const BackupJob& job, const std::string& file, const ScannedFile* scanned,
                         const StopTest& stop, ByteProgress& bytes, RunWide& run) {
  FileOutcome outcome;
  const std::string dest = Target(job, file);
  outcome.relative = Relative(job.SourcePath, file);
  try {
    auto& files = platform::Env::Current().Files();
    const platform::FileInfo destInfo = scanned ? scanned->copy : files.Stat(dest);
    const bool compares = IsExistingFile(destInfo) && job.ConflictMode == ConflictMode::ChangedOnly;
    const platform::FileInfo sourceInfo =
        scanned ? scanned->source : (compares ? files.Stat(file) : platform::FileInfo{});
    if (!ShouldSkip(job, file, dest, sourceInfo, destInfo)) {
      const std::string destFolder = ParentFolder(dest);
      EnsureDestinationWithRetries(job, destFolder, stop, run);
      if (destInfo.exists && destInfo.isLink) throw ZevaError(kLinkMessagePrefix + dest);
      // The copy's own look at the source: what the transfer must match.
      const platform::FileInfo before = files.Stat(file);
      if (!before.exists) throw SourceVanished();
      FreeSpaceShare::Claim space(run.space, destFolder, before.size, bytes);
      outcome.digest = TransferWithRetries(job, file, dest, before, stop, space, run);
    }
  } catch (const RunStopped&) {
    throw;
  } catch (const std::exception& error) {
    run.failed.Add(WorkBase(job, dest));
    outcome.digest.reset();
    outcome.errorClass = Classify(error);
    outcome.errorMessage = error.what();
  }
  return outcome;
}

void RecordOutcome(const BackupJob& job, const FileOutcome& outcome, BackupResult& result,
                   RunReport& report) {
  if (!outcome.errorClass.empty()) {
    ++result.Errors;
    Log::Write(job.Id, outcome.errorClass + ": " + outcome.relative + " | " + outcome.errorMessage);
    report.Failed(outcome.relative, outcome.errorClass, outcome.errorMessage);
  } else if (outcome.digest) {
    ++result.Copied;
    report.Copied(outcome.relative, *outcome.digest);
  } else {
    ++result.Skipped;
    report.Skipped(outcome.relative);
  }
}

// The row is written after the transfer's handler so that a report that
// cannot be written is the run's failure, never a second outcome of this file.
void CopyOne(const BackupJob& job, const std::string& file, BackupResult& result,
             const StopTest& stop, RunReport& report, LiveProgress& progress) {
  LiveByteProgress bytes(progress);
  RunWide run(job);
  RecordOutcome(job, TransferFile(job, file, nullptr, stop, bytes, run), result, report);
}

}  // namespace zeva::EnterpriseBackup
