#include <exception>
#include <optional>
#include <string>

#include "Common/FileOps.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/TransferSteps.h"
#include "EnterpriseBackup/Versions.h"

namespace zeva::EnterpriseBackup {
namespace {

// Brings the old copy back under the destination name after a failed commit.
// Best effort: the commit's own error is what the attempt reports.
void PutOldCopyBack(const BackupJob& job, const std::string& dest, const WorkFiles& work) {
  auto& files = platform::Env::Current().Files();
  try {
    if (files.Stat(dest).exists) return;
    if (files.Stat(work.rollback).exists) {
      files.Rename(work.rollback, dest);
      return;
    }
    if (const std::optional<std::string> newest = NewestVersion(job, dest))
      FileOps::CopyNoOverwrite(*newest, dest);
  } catch (const std::exception&) {
  }
}

}  // namespace

bool Commit(const BackupJob& job, const std::string& dest, const WorkFiles& work) {
  auto& files = platform::Env::Current().Files();
  bool oldCopyMoved = false;
  bool rollbackLeft = false;
  try {
    if (IsExistingFile(files.Stat(dest))) {
      if (job.KeepVersions) {
        ArchiveCurrent(job, dest);
      } else {
        // A ".rollback" beside an existing destination is the old copy of a
        // commit that completed but was cut off before its clean-up; left in
        // place it would block every later commit of this file.
        DeleteIfExists(work.rollback);
        files.Rename(dest, work.rollback);
        rollbackLeft = true;
      }
      oldCopyMoved = true;
    }
    files.Rename(work.part, dest);
  } catch (const std::exception&) {
    if (oldCopyMoved) PutOldCopyBack(job, dest, work);
    throw;
  }
  return rollbackLeft;
}

}  // namespace zeva::EnterpriseBackup
