#pragma once

// The job editor's form as plain values, the mapping between it and a job,
// the schedule rules for which fields show, and saving with its credential
// rules. The dialog (qt/JobEditorDialog) only moves these values in and out
// of its controls.

#include <optional>
#include <string>

#include "Models/Models.h"

namespace zeva::JobEditor {

// "Pazar" ... "Cumartesi", Sunday (0) to Saturday (6).
const char* TurkishDayName(DayOfWeek day);

// Texts of the two drop-down lists, in list order (the enum's number).
inline constexpr const char* kConflictTexts[] = {
    "Yalnızca değişen dosyayı yenile (önerilen)", "Hedefte varsa her zaman atla",
    "Her zaman üzerine yaz"};
inline constexpr const char* kScheduleTexts[] = {
    "Belirli dakika aralığında", "Her gün belirli saatte", "Haftada bir belirli gün ve saatte"};

inline constexpr int kIntervalMin = 1, kIntervalMax = 525'600, kIntervalFallback = 60;
inline constexpr int kVersionsMin = 2, kVersionsMax = 100;
inline constexpr int kBandwidthMin = 0, kBandwidthMax = 1'000'000;
inline constexpr int kChangeMin = 1, kChangeMax = 100;

struct Form {
  std::string name, source, target;  // as typed; trimmed on save
  ConflictMode conflict = ConflictMode::ChangedOnly;
  ScheduleMode schedule = ScheduleMode::Interval;
  int interval = kIntervalFallback;
  int hour = 0, minute = 0;  // the time picker
  DayOfWeek weekDay = DayOfWeek::Sunday;
  bool compareHash = false, enabled = true, useCredentials = false;
  std::string user;
  std::string password;  // the masked box; the caller wipes it
  bool verifyAfterCopy = true, keepVersions = true;
  int maxVersions = 10, bandwidth = 0;
  bool protectMassChanges = true;
  int maxChangePercent = 60;
  bool restoreSampleTest = false, preserveAcl = false, useLocalVss = false;
};

// A time the picker can show: "H:mm", "HH:mm" or "HH:mm:ss" with hours 0-23
// (a time span of a day or more cannot be a time of day).
std::optional<std::pair<int, int>> ReadTimeSpan(const OptText& text);

// The controls' values for `job`; `localHour`/`localMinute` (the current
// time) where the job's time cannot be read. The user box stays empty: see
// OpeningUserName.
Form FromJob(const BackupJob& job, int localHour, int localMinute);

// The user name shown when the dialog opens: the stored one for a job with
// its own credential, else empty. A stored credential that cannot be read
// leaves it empty and sets `warning` ("Ağ kimliği okunamadı: " + message).
std::string OpeningUserName(const BackupJob& job, std::string& warning);

struct Visibility {
  bool interval = false, time = false, weekDay = false;
};
Visibility ScheduleVisibility(ScheduleMode mode);

// Step 1 of saving: every control into a copy of `job`. Fields the dialog
// does not show (Id, RetentionDays, ResumeInterruptedTransfers, RetryCount,
// RequireDestinationIdentity) keep the values of `job`.
BackupJob ApplyForm(const BackupJob& job, const Form& form);

// Saving in its order: ApplyForm, BackupEngine::Validate, then the
// credential rules (storing or removing the job's share account). Returns the
// job to hand to the caller; ZevaError with the message to show in the
// "Görev Ayarları" box otherwise.
BackupJob Save(const BackupJob& job, const Form& form);

inline constexpr const char* kSaveFailureTitle = "Görev Ayarları";
inline constexpr const char* kReadFailureTitle = "Ağ Hesabı";

}  // namespace zeva::JobEditor
