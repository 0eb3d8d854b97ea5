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

OldCopy Commit(const BackupJob& job, const std::string& dest, const WorkFiles& work) {
  auto& files = platform::Env::Current().Files();
  if (files.IsNetworkVolume(dest)) {
    // A new copy takes a free name in one step (the rename fails where the
    // name is taken), saving a round trip; only a taken name needs the look
    // that tells a file from a folder.
    try {
      files.Rename(work.part, dest);
      return OldCopy::kNone;
    } catch (const ZevaError& error) {
      if (error.code() != winerr::kAlreadyExists && error.code() != winerr::kFileExists) throw;
      if (!IsExistingFile(files.Stat(dest))) throw;
    }
  } else if (!IsExistingFile(files.Stat(dest))) {
    files.Rename(work.part, dest);
    return OldCopy::kNone;
  }
  // A ".rollback" beside an existing destination is the old copy of a commit
  // that completed but was cut off before its clean-up; left in place it
  // would block every later commit of this file.
  if (!job.KeepVersions) DeleteIfExists(work.rollback);
  const OldCopy kept = job.KeepVersions ? OldCopy::kVersionKept : OldCopy::kRollbackLeft;
  const std::string oldCopy = job.KeepVersions ? NewVersionName(job, dest) : work.rollback;
  try {
    files.MoveOverKeeping(work.part, dest, oldCopy);
    return kept;
  } catch (const ZevaError& error) {
    if (error.code() != winerr::kNotSupported) throw;
  }

  // No second names on this volume (shares): the old copy moves aside first,
  // so the destination name is free until the new copy takes it. A process
  // ending in between loses nothing: the old copy waits under its version or
  // ".rollback" name and the next run commits the file again.
  bool oldCopyMoved = false;
  try {
    files.Rename(dest, oldCopy);
    oldCopyMoved = true;
    files.Rename(work.part, dest);
  } catch (const std::exception&) {
    if (oldCopyMoved) PutOldCopyBack(job, dest, work);
    throw;
  }
  return kept;
}

}  // namespace zeva::EnterpriseBackup
