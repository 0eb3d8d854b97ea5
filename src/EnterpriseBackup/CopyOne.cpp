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
                const platform::FileInfo& destInfo) {
  if (!IsExistingFile(destInfo)) return false;
  switch (job.ConflictMode) {
    case ConflictMode::SkipExisting:
      return true;
    case ConflictMode::OverwriteAlways:
      return false;
    case ConflictMode::ChangedOnly:
      break;
  }
  auto& files = platform::Env::Current().Files();
  if (FileChanged(files.Stat(file), destInfo)) return false;
  return !job.CompareHash || FileHash(file) == FileHash(dest);
}

// Links are never written through: a destination folder or file that is one
// fails the file before anything is transferred.
void RefuseLinks(const std::string& destFolder, const platform::FileInfo& destInfo,
                 const std::string& dest) {
  auto& files = platform::Env::Current().Files();
  if (files.Stat(destFolder).isLink) throw ZevaError(kLinkMessagePrefix + destFolder);
  if (destInfo.exists && destInfo.isLink) throw ZevaError(kLinkMessagePrefix + dest);
}

void RequireFreeSpace(const std::string& destFolder, int64_t size) {
  const std::optional<int64_t> free = platform::Env::Current().Files().FreeSpace(destFolder);
  if (free && *free < size + kFreeSpaceMargin) throw ZevaError(kNoFreeSpaceMessage);
}

// Clean-up after a commit: the new copy is in place, so a work file that
// cannot be removed now only costs a restart of a later transfer.
void RemoveCommittedWorkFiles(const WorkFiles& work) {
  for (const std::string* path : {&work.rollback, &work.meta}) {
    try {
      DeleteIfExists(*path);
    } catch (const std::exception&) {
    }
  }
}

// Attempts until one commits. Returns the committed copy's digest ("kapalı"
// when verification is off); throws the last error otherwise.
std::string TransferWithRetries(const BackupJob& job, const std::string& file,
                                const std::string& dest, const platform::FileInfo& before,
                                const StopTest& stop, LiveProgress& progress) {
  const int attempts = std::clamp(job.RetryCount, kMinAttempts, kMaxAttempts);
  const WorkFiles work = WorkFilesOf(job, dest);
  TransferBuffers buffers;
  for (int attempt = 0;; ++attempt) {
    try {
      ThrowIfStopped(stop);
      // The verified ".part" is renamed, never rewritten, into the
      // destination, so its digest is the committed copy's digest.
      const std::string digest = BuildPartial(job, file, dest, before, stop, progress, buffers);
      Commit(job, dest, work);
      RemoveCommittedWorkFiles(work);
      try {
        TrimVersions(job, dest);
      } catch (const std::exception& error) {
        Log::Write(job.Id, std::string("SAKLAMA UYARISI: ") + error.what());
      }
      return job.VerifyAfterCopy ? digest : std::string("kapalı");
    } catch (const RunStopped&) {
      throw;
    } catch (const std::exception& error) {
      if (!IsRetriable(error) || attempt + 1 >= attempts) throw;
      platform::Env::Current().Time().SleepMs(RetryWaitMs(attempt));
    }
  }
}

}  // namespace

void CopyOne(const BackupJob& job, const std::string& file, BackupResult& result,
             const StopTest& stop, RunReport& report, LiveProgress& progress) {
  const std::string dest = Target(job, file);
  const std::string relative = Relative(job.SourcePath, file);
  // The row is written outside the handler so that a report that cannot be
  // written is the run's failure, never a second outcome of this file.
  std::optional<std::string> digest;
  std::string errorClass;
  std::string errorMessage;
  try {
    auto& files = platform::Env::Current().Files();
    const platform::FileInfo destInfo = files.Stat(dest);
    if (!ShouldSkip(job, file, dest, destInfo)) {
      const std::string destFolder = ParentFolder(dest);
      files.CreateDirectories(destFolder);
      RefuseLinks(destFolder, destInfo, dest);
      const platform::FileInfo before = files.Stat(file);
      RequireFreeSpace(destFolder, before.size);
      digest = TransferWithRetries(job, file, dest, before, stop, progress);
    }
  } catch (const RunStopped&) {
    throw;
  } catch (const std::exception& error) {
    errorClass = Classify(error);
    errorMessage = error.what();
  }

  if (!errorClass.empty()) {
    ++result.Errors;
    Log::Write(job.Id, errorClass + ": " + relative + " | " + errorMessage);
    report.Failed(relative, errorClass, errorMessage);
  } else if (digest) {
    ++result.Copied;
    report.Copied(relative, *digest);
  } else {
    ++result.Skipped;
    report.Skipped(relative);
  }
}

}  // namespace zeva::EnterpriseBackup
