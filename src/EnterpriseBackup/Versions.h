#pragma once

// The version folder: replaced copies move to
// <target>\.zeva_versions\<relative name of dest>\<yyyyMMddTHHmmssfff>-<guid>.bak
// and are trimmed by count and age after each commit; the newest is never removed.

#include <optional>
#include <string>

#include "Models/Models.h"

namespace zeva::EnterpriseBackup {

std::string VersionFolder(const BackupJob& job, const std::string& dest);
// A new version's name for the current content of dest, archived now; makes
// the version folder.
std::string NewVersionName(const BackupJob& job, const std::string& dest);
// Applies max(2, MaxVersionsPerFile) and RetentionDays (a version's age is
// the time since it was archived, read from its name); a failed deletion ends
// the trim with that error.
void TrimVersions(const BackupJob& job, const std::string& dest);
// The ".bak" whose name sorts last ignoring case; nothing when there is none.
std::optional<std::string> NewestVersion(const BackupJob& job, const std::string& dest);

}  // namespace zeva::EnterpriseBackup
