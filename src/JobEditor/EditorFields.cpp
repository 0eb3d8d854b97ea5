/*
 * Converts between a BackupJob and the editor's plain Form, and carries out saving. FromJob fills
 * a Form: numeric fields are clamped into the spin-box ranges, and the caller's time is used when
 * TimeOfDay cannot be read. ApplyForm copies a Form back onto a copy of the job. Save runs
 * ApplyForm, then BackupEngine::Validate, then the credential rules against
 * NetworkCredentialStore. ScheduleVisibility picks which schedule controls appear for a mode.
 */
#include "JobEditor/EditorFields.h"

#include <algorithm>

#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "NetworkCredentials/NetworkShareSession.h"

namespace zeva::JobEditor {
namespace {

// Indexed by the DayOfWeek number, so Sunday must stay first.
constexpr const char* kDayNames[] = {"Pazar", "Pazartesi", "Salı",     "Çarşamba",
                                     "Perşembe", "Cuma",    "Cumartesi"};

// Returns false for an empty string, so an empty hours, minutes or seconds part is rejected
// without a separate check.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects 0..99, for example 7 gives "07" and 23 gives "23"; hours and minutes from the time
// picker stay inside that range.
std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) +
         static_cast<char>('0' + value % 10);
}

}  // namespace

const char* TurkishDayName(DayOfWeek day) {
  int index = static_cast<int>(day);
  // Values outside 0..6 give an empty string instead of reading past the table.
  return index >= 0 && index < 7 ? kDayNames[index] : "";
}

// Worked example: " 9:05:30 " is trimmed to "9:05:30", giving hours "9", rest "05:30" and minutes
// "05"; the seconds "30" are checked and then dropped, so the result is (9, 5). "9:5" fails
// because minutes need two digits, and "1.02:00" fails because hours must be digits.
std::optional<std::pair<int, int>> ReadTimeSpan(const OptText& text) {
  if (!text) return std::nullopt;
  std::string s = Trim(*text);
  size_t colon = s.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string hours = s.substr(0, colon);
  std::string rest = s.substr(colon + 1);
  std::string minutes = rest.substr(0, rest.find(':'));
  // This branch runs only when a second colon follows the minutes; the seconds must be exactly two
  // digits no greater than 59.
  if (rest.size() > minutes.size()) {
    std::string seconds = rest.substr(minutes.size() + 1);
    if (seconds.size() != 2 || !AllDigits(seconds) || std::stoi(seconds) > 59) return std::nullopt;
  }
  if (hours.empty() || hours.size() > 2 || !AllDigits(hours)) return std::nullopt;
  if (minutes.size() != 2 || !AllDigits(minutes)) return std::nullopt;
  int h = std::stoi(hours), m = std::stoi(minutes);
  // "24:00" and similar spans are refused here, so FromJob falls back to the local time.
  if (h > 23 || m > 59) return std::nullopt;
  return std::make_pair(h, m);
}

Form FromJob(const BackupJob& job, int localHour, int localMinute) {
  Form form;
  form.name = job.Name.value_or("");
  form.source = job.SourcePath.value_or("");
  form.target = job.TargetPath.value_or("");
  form.conflict = job.ConflictMode;
  form.schedule = job.ScheduleMode;
  // An out-of-range interval is replaced by 60 rather than clamped, unlike the other numeric
  // fields below.
  form.interval = job.IntervalMinutes >= kIntervalMin && job.IntervalMinutes <= kIntervalMax
                      ? job.IntervalMinutes
                      : kIntervalFallback;
  auto time = ReadTimeSpan(job.TimeOfDay);
  form.hour = time ? time->first : localHour;
  form.minute = time ? time->second : localMinute;
  form.weekDay = job.WeekDay;
  form.compareHash = job.CompareHash;
  form.enabled = job.Enabled;
  form.useCredentials = job.UseNetworkCredentials;
  form.verifyAfterCopy = job.VerifyAfterCopy;
  form.keepVersions = job.KeepVersions;
  // Clamping keeps stored values inside the spin-box ranges; for example, MaxVersionsPerFile 0
  // becomes 2.
  form.maxVersions = std::clamp(job.MaxVersionsPerFile, kVersionsMin, kVersionsMax);
  form.bandwidth = std::clamp(job.BandwidthLimitKBs, kBandwidthMin, kBandwidthMax);
  form.protectMassChanges = job.ProtectMassChanges;
  form.maxChangePercent = std::clamp(job.MaxChangePercent, kChangeMin, kChangeMax);
  form.restoreSampleTest = job.RestoreSampleTest;
  form.preserveAcl = job.PreserveNtfsAcl;
  form.useLocalVss = job.UseLocalVss;
  return form;
}

// If the flag is off or no entry is stored, the result is empty with no warning; any exception
// from the store becomes the warning text, so the dialog still opens.
std::string OpeningUserName(const BackupJob& job, std::string& warning) {
  warning.clear();
  try {
    if (!job.UseNetworkCredentials || !NetworkCredentialStore::Exists(job.Id)) return "";
    return NetworkCredentialStore::Read(job.Id).UserName;
  } catch (const std::exception& error) {
    warning = std::string("Ağ kimliği okunamadı: ") + error.what();
    return "";
  }
}

Visibility ScheduleVisibility(ScheduleMode mode) {
  Visibility v;
  v.interval = mode == ScheduleMode::Interval;
  // Daily and Weekly both show the time picker; only Weekly adds the day.
  v.time = !v.interval;
  v.weekDay = mode == ScheduleMode::Weekly;
  return v;
}

BackupJob ApplyForm(const BackupJob& job, const Form& form) {
  BackupJob edited = job;
  edited.Name = Trim(form.name);
  edited.SourcePath = Trim(form.source);
  edited.TargetPath = Trim(form.target);
  edited.ConflictMode = form.conflict;
  edited.ScheduleMode = form.schedule;
  edited.IntervalMinutes = form.interval;
  // Always written as HH:mm, so 9 and 5 give "09:05" and any seconds the job had are dropped.
  edited.TimeOfDay = TwoDigits(form.hour) + ":" + TwoDigits(form.minute);
  edited.WeekDay = form.weekDay;
  edited.CompareHash = form.compareHash;
  edited.Enabled = form.enabled;
  edited.UseNetworkCredentials = form.useCredentials;
  edited.VerifyAfterCopy = form.verifyAfterCopy;
  edited.KeepVersions = form.keepVersions;
  edited.MaxVersionsPerFile = form.maxVersions;
  edited.BandwidthLimitKBs = form.bandwidth;
  edited.ProtectMassChanges = form.protectMassChanges;
  edited.MaxChangePercent = form.maxChangePercent;
  edited.RestoreSampleTest = form.restoreSampleTest;
  edited.PreserveNtfsAcl = form.preserveAcl;
  edited.UseLocalVss = form.useLocalVss;
  return edited;
}

BackupJob Save(const BackupJob& job, const Form& form) {
  BackupJob edited = ApplyForm(job, form);
  // Validate runs before any credential change, so if it throws, the store is left as it was.
  BackupEngine::Validate(&edited);
  if (!form.useCredentials) {
    // Turning the option off deletes whatever credential is stored under the job's Id.
    NetworkCredentialStore::Remove(edited.Id);
    return edited;
  }
  // At least one of the two paths must be a share root.
  if (!NetworkShareSession::ShareRoot(edited.SourcePath) &&
      !NetworkShareSession::ShareRoot(edited.TargetPath)) {
    throw ZevaError("Özel ağ kullanıcı adı ve şifresi için kaynak veya hedef UNC yolu girin.");
  }
  if (IsBlank(form.user)) throw ZevaError("Ağ kullanıcı adını girin.");
  // A typed password replaces the stored credential. An empty password keeps the stored one, which
  // is allowed only if an entry exists and its user name equals the trimmed user box.
  if (!form.password.empty()) {
    NetworkCredentialStore::Save(edited.Id, form.user, form.password);
    return edited;
  }
  if (!NetworkCredentialStore::Exists(edited.Id)) throw ZevaError("Ağ şifresini girin.");
  ShareCredentials stored = NetworkCredentialStore::Read(edited.Id);
  if (stored.UserName != Trim(form.user)) {
    throw ZevaError("Kullanıcı adı değiştiği için ağ şifresini yeniden girin.");
  }
  return edited;
}

}  // namespace zeva::JobEditor
