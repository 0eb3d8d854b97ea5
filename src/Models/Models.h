#pragma once

// The job and status records shared by every process of the product, and the
// counters of one run. Plain data: the stores (Storage.h) read and write them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Common/Text.h"
#include "Common/Time.h"

namespace zeva {

// Stored by name; the number is the position in the job editor's list.
enum class ConflictMode { ChangedOnly = 0, SkipExisting = 1, OverwriteAlways = 2 };
enum class ScheduleMode { Interval = 0, Daily = 1, Weekly = 2 };
enum class DayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

// An absent text (nullopt) and an empty one behave the same everywhere except
// in jobs.xml, where an absent text has no element.
using OptText = std::optional<std::string>;

struct BackupJob {
  std::string Id = NewGuid();
  OptText Name;
  OptText SourcePath;
  OptText TargetPath;
  zeva::ConflictMode ConflictMode = zeva::ConflictMode::ChangedOnly;
  bool CompareHash = false;
  zeva::ScheduleMode ScheduleMode = zeva::ScheduleMode::Interval;
  int32_t IntervalMinutes = 60;
  OptText TimeOfDay = std::string("02:00");
  DayOfWeek WeekDay = DayOfWeek::Sunday;
  bool Enabled = true;
  bool UseNetworkCredentials = false;
  bool VerifyAfterCopy = true;
  bool KeepVersions = true;
  int32_t MaxVersionsPerFile = 10;
  int32_t RetentionDays = 90;
  bool ResumeInterruptedTransfers = true;
  int32_t RetryCount = 3;
  int32_t BandwidthLimitKBs = 0;
  bool ProtectMassChanges = true;
  int32_t MaxChangePercent = 60;
  bool PreserveNtfsAcl = false;
  bool RestoreSampleTest = false;
  bool RequireDestinationIdentity = true;
  bool UseLocalVss = false;
};

struct JobList {
  std::vector<BackupJob> Items;  // file order is display order
};

// Result texts of a recorded run.
inline constexpr const char* kResultNeverRun = "Henüz çalışmadı";
inline constexpr const char* kResultSuccess = "Başarılı";
inline constexpr const char* kResultPartial = "Hatalı / kısmi";
inline constexpr const char* kResultStopped = "Durduruldu";

struct JobStatus {
  OptText JobId;
  Ticks LastAttemptUtc = kMinTime;  // end of the last recorded run; kMinTime = never
  Ticks LastSuccessUtc = kMinTime;
  OptText Result = std::string(kResultNeverRun);
  int32_t Copied = 0;
  int32_t Skipped = 0;
  int32_t Errors = 0;
};

struct StatusList {
  std::vector<JobStatus> Items;  // at most one entry per job id (kept so by recording)
};

struct BackupResult {
  int32_t Copied = 0;
  int32_t Skipped = 0;
  int32_t Errors = 0;
  bool Cancelled = false;
};

const char* ToString(ConflictMode v);
const char* ToString(ScheduleMode v);
const char* ToString(DayOfWeek v);
// Exact, case-sensitive member names; nothing for any other text.
std::optional<ConflictMode> ParseConflictMode(const std::string& s);
std::optional<ScheduleMode> ParseScheduleMode(const std::string& s);
std::optional<DayOfWeek> ParseDayOfWeek(const std::string& s);

}  // namespace zeva
