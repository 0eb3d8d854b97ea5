/*
 * Builds Turkish status texts from the private job and status lists. GetLatest pairs each job with
 * its first status and keeps the pair with the latest attempt. Summary and Details then turn that
 * pair into a one-line and a multi-line text. When either pointer is null, each text function
 * returns a fixed "none yet" text instead.
 */
#include "TrayBackupStatus/TrayBackupStatus.h"

#include "Platform/Platform.h"

namespace zeva::TrayBackupStatus {
namespace {

constexpr const char* kLineBreak = "\r\n";

// Local wall-clock time of a stored UTC time, never before the minimum time.
Ticks ToLocal(Ticks utc) {
  Ticks local = platform::Env::Current().Zone().ToLocal(utc);
  return local < kMinTime ? kMinTime : local;
}

// A result that IsBlank rejects shows as "Bilinmiyor" rather than as an empty text.
std::string ResultOrUnknown(const OptText& result) {
  return IsBlank(result) ? "Bilinmiyor" : *result;
}

// Only the first status carrying this job's id counts, so later duplicates for the same job are
// ignored; a status without a JobId never matches.
const JobStatus* FirstStatusOf(const BackupJob& job, const StatusList& statuses) {
  for (const JobStatus& status : statuses.Items) {
    if (status.JobId && *status.JobId == job.Id) return &status;
  }
  return nullptr;
}

}  // namespace

// The returned pointers point into `jobs` and `statuses`, so both lists must outlive the result;
// with either list null, or no job attempted, both pointers stay null.
Latest GetLatest(const JobList* jobs, const StatusList* statuses) {
  Latest best;
  if (jobs == nullptr || statuses == nullptr) return best;
  // Walking the jobs, not the statuses, keeps deleted jobs out.
  for (const BackupJob& job : jobs->Items) {
    const JobStatus* status = FirstStatusOf(job, *statuses);
    // A status whose last attempt is still kMinTime was never run and cannot be the latest.
    if (status == nullptr || status->LastAttemptUtc == kMinTime) continue;
    // Strictly greater, so on equal attempt times the job earlier in `jobs` wins.
    if (best.status == nullptr || status->LastAttemptUtc > best.status->LastAttemptUtc) {
      best.job = &job;
      best.status = status;
    }
  }
  return best;
}

std::string Summary(const BackupJob* job, const JobStatus* status) {
  if (job == nullptr || status == nullptr) return "Henüz yok";
  return ResultOrUnknown(status->Result) + " (" +
         FormatDayMonthTime(ToLocal(status->LastAttemptUtc)) + ")";
}

std::string Details(const BackupJob* job, const JobStatus* status) {
  if (job == nullptr || status == nullptr) return "Henüz tamamlanmış bir yedekleme bulunmuyor.";
  const std::string lastSuccess = status->LastSuccessUtc == kMinTime
                                      ? "Yok"
                                      : FormatTurkishDateTime(ToLocal(status->LastSuccessUtc));
  // A job without a name prints an empty name after "Görev: ".
  return "Görev: " + job->Name.value_or("") + kLineBreak +
         "Son deneme: " + FormatTurkishDateTime(ToLocal(status->LastAttemptUtc)) + kLineBreak +
         "Sonuç: " + ResultOrUnknown(status->Result) + kLineBreak +
         "Kopyalanan: " + std::to_string(status->Copied) + kLineBreak +
         "Atlanan: " + std::to_string(status->Skipped) + kLineBreak +
         "Hatalı: " + std::to_string(status->Errors) + kLineBreak +
         "Son başarılı yedekleme: " + lastSuccess + kLineBreak +
         kLineBreak +
         "Diğer görevlerin sonuçları ana ekranda görülebilir.";
}

}  // namespace zeva::TrayBackupStatus
