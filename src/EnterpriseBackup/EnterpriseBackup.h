#pragma once

// The protected copy run and its source-to-destination mapping.

#include <optional>
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "Models/Models.h"

namespace zeva::EnterpriseBackup {

// Relative name under which a source file is stored: the file's own name for
// a single-file job, else LongPaths::Relative(sourceRoot, file).
std::string Relative(const std::optional<std::string>& sourceRoot, const std::string& file);
// Extended destination path of a source file of the job.
std::string Target(const BackupJob& job, const std::string& source);

// "Global\ZevaEnterprise_" + the first 24 lowercase hex digits of the SHA-256
// of the upper-cased full target path as stored: one run per target folder.
std::string TargetLockName(const BackupJob& job);
// The text the lock key is made from: the stored target made absolute as the
// platform's full-path resolution does, trailing separator kept, not trimmed.
std::string TargetLockPath(const OptText& targetPath);

// The protected copy run. Records its outcome through
// BackupEngine::SaveEnterpriseResult; fails only when the run cannot start.
BackupResult Run(const BackupJob& job, const StopTest& stop);

}  // namespace zeva::EnterpriseBackup
