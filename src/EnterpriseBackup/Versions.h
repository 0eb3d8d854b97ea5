#pragma once

// The version folder: replaced copies move to
// <target>\.zeva_versions\<relative name of dest>\<yyyyMMddTHHmmssfff>-<guid>.bak
// and are trimmed by count and age after each commit; the newest is never removed.

#include <mutex>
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
// Whether the job's version tree (<target>\.zeva_versions) was missing when
// a run first asked, looked at once per run. Safe for several transfers at once.
class VersionTreeAtStart {
 public:
  bool Missing(const BackupJob& job);

 private:
  std::mutex mutex_;
  std::optional<bool> missing_;
};

// TrimVersions after a commit, left out where it surely finds nothing to
// trim: the commit kept no version of dest (its name was free) and the
// version tree was missing when the run first asked. A version folder gets
// its versions only from commits of its own file that keep one, and each of
// those trims; the run commits a file once, so no version of dest can have
// come after that look.
void TrimAfterCommit(const BackupJob& job, const std::string& dest, bool versionKept,
                     VersionTreeAtStart& tree);
// The ".bak" whose name sorts last ignoring case; nothing when there is none.
std::optional<std::string> NewestVersion(const BackupJob& job, const std::string& dest);

}  // namespace zeva::EnterpriseBackup
