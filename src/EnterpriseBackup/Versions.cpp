#include "EnterpriseBackup/Versions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Common/Text.h"
#include "Common/Time.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "LongPaths/LongPaths.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {
namespace {

constexpr int kMinVersionsKept = 2;

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// "yyyyMMddTHHmmssfff": names sort by the time of archiving.
std::string VersionStamp(Ticks utc) {
  const CivilTime c = ToCivil(utc);
  std::string year = std::to_string(c.year);
  while (year.size() < 4) year.insert(0, "0");
  std::string millis = std::to_string(c.fraction / 10'000);
  while (millis.size() < 3) millis.insert(0, "0");
  return year + TwoDigits(c.month) + TwoDigits(c.day) + "T" + TwoDigits(c.hour) +
         TwoDigits(c.minute) + TwoDigits(c.second) + millis;
}

// The time of archiving a version's name begins with; nothing for a name
// that does not begin with a valid "yyyyMMddTHHmmssfff".
std::optional<Ticks> ArchivedAt(const std::string& name) {
  constexpr size_t kStampLength = 18;
  if (name.size() < kStampLength || name[8] != 'T') return std::nullopt;
  const auto number = [&](size_t begin, size_t length) {
    int value = 0;
    for (size_t i = begin; i < begin + length; ++i) {
      if (name[i] < '0' || name[i] > '9') return -1;
      value = value * 10 + (name[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  const int hour = number(9, 2), minute = number(11, 2), second = number(13, 2);
  const int millis = number(15, 3);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millis < 0)
    return std::nullopt;
  return FromCivil(year, month, day, hour, minute, second, millis * 10'000);
}

// Versions archived before this time are past the age limit; nothing when
// there is no limit, or when the limit reaches back before the clock's first
// day (no version can be that old).
std::optional<Ticks> AgeCutoff(int retentionDays, Ticks now) {
  if (retentionDays <= 0 || retentionDays > (now - kMinTime) / kTicksPerDay) return std::nullopt;
  return now - static_cast<Ticks>(retentionDays) * kTicksPerDay;
}

bool IsVersionFile(const platform::DirEntry& entry) {
  constexpr std::string_view kSuffix = ".BAK";
  if (entry.info.isDirectory || entry.name.size() < kSuffix.size()) return false;
  return UpperInvariant(std::string_view(entry.name).substr(entry.name.size() - kSuffix.size())) ==
         kSuffix;
}

// The version files of dest's folder; nothing when the folder is not there.
std::vector<platform::DirEntry> ListVersions(const std::string& folder) {
  auto& files = platform::Env::Current().Files();
  const platform::FileInfo info = files.Stat(folder);
  if (!info.exists || !info.isDirectory) return {};
  std::vector<platform::DirEntry> versions;
  for (platform::DirEntry& entry : files.List(folder))
    if (IsVersionFile(entry)) versions.push_back(std::move(entry));
  return versions;
}

}  // namespace

std::string VersionFolder(const BackupJob& job, const std::string& dest) {
  const std::string relative = Relative(job.TargetPath, dest);
  return LongPaths::Target(job.TargetPath.value_or(std::string()), ".zeva_versions\\" + relative);
}

std::string NewVersionName(const BackupJob& job, const std::string& dest) {
  auto& env = platform::Env::Current();
  const std::string folder = VersionFolder(job, dest);
  env.Files().CreateDirectories(folder);
  return folder + "\\" + VersionStamp(env.Time().UtcNow()) + "-" + NewGuid() + ".bak";
}

void TrimVersions(const BackupJob& job, const std::string& dest) {
  if (!job.KeepVersions) return;
  auto& env = platform::Env::Current();
  const std::string folder = VersionFolder(job, dest);
  std::vector<platform::DirEntry> versions = ListVersions(folder);
  std::sort(versions.begin(), versions.end(),
            [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name > b.name; });

  const size_t keep = static_cast<size_t>(std::max(kMinVersionsKept, job.MaxVersionsPerFile));
  const std::optional<Ticks> cutoff = AgeCutoff(job.RetentionDays, env.Time().UtcNow());
  // Position 0 is the newest version and stays whatever its age. A version's
  // age counts from its archiving, never from its content's last change: a
  // copy that stood unchanged for years is as good a fallback as a new one.
  // A name without a valid time leaves the age limit unable to judge it.
  for (size_t i = 1; i < versions.size(); ++i) {
    const bool tooMany = i >= keep;
    const std::optional<Ticks> archived = cutoff ? ArchivedAt(versions[i].name) : std::nullopt;
    const bool tooOld = archived && *archived < *cutoff;
    if (tooMany || tooOld) env.Files().Delete(folder + "\\" + versions[i].name);
  }
}

bool VersionTreeAtStart::Missing(const BackupJob& job) {
  std::lock_guard lock(mutex_);
  if (!missing_) {
    const std::string tree = LongPaths::Target(job.TargetPath.value_or(std::string()), ".zeva_versions");
    missing_ = !platform::Env::Current().Files().Stat(tree).exists;
  }
  return *missing_;
}

void TrimAfterCommit(const BackupJob& job, const std::string& dest, bool versionKept,
                     VersionTreeAtStart& tree) {
  if (!job.KeepVersions) return;
  if (!versionKept && tree.Missing(job)) return;
  TrimVersions(job, dest);
}

std::optional<std::string> NewestVersion(const BackupJob& job, const std::string& dest) {
  const std::string folder = VersionFolder(job, dest);
  const std::vector<platform::DirEntry> versions = ListVersions(folder);
  if (versions.empty()) return std::nullopt;
  const auto newest = std::max_element(
      versions.begin(), versions.end(), [](const platform::DirEntry& a, const platform::DirEntry& b) {
        return UpperInvariant(a.name) < UpperInvariant(b.name);
      });
  return folder + "\\" + newest->name;
}

}  // namespace zeva::EnterpriseBackup
