/*
 * Builds the texts of the job list, the footer and the tray menu from the job, status and progress
 * stores. Refresh reads the jobs, then the statuses, then each job's progress file, and makes one
 * row per job in store order with MakeRow. MakeRow combines the schedule, mode and last-attempt
 * texts with a result chosen between the live phase and the stored status. Refresh then asks for
 * the service state. It asks for the latest-backup details only when the window has its own tray
 * icon. Any exception outside a single progress read stops the refresh; the rows built so far are
 * kept and the status line carries the error.
 */
#include "MainForm/JobRows.h"

#include "BackupService/BackupWindowsService.h"
#include "JobEditor/EditorFields.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "TrayBackupStatus/TrayBackupStatus.h"

namespace zeva::MainForm {
namespace {

// The tens digit is taken modulo 10, so 7 gives "07" and 45 gives "45".
std::string TwoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

std::string Counts(const ProgressInfo& p) {
  return "K:" + std::to_string(p.Copied) + " A:" + std::to_string(p.Skipped) +
         " H:" + std::to_string(p.Errors);
}

// This returns the first status whose JobId matches. Statuses without a JobId are skipped; null
// means the job has never been recorded.
const JobStatus* StatusOf(const BackupJob& job, const StatusList& statuses) {
  for (const JobStatus& status : statuses.Items) {
    if (status.JobId && *status.JobId == job.Id) return &status;
  }
  return nullptr;
}

// Bytes of the UTF-8 sequence that starts with `lead`.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string ScheduleText(const BackupJob& job) {
  // An unset time gives an empty text; Interval does not use it.
  const std::string time = job.TimeOfDay.value_or("");
  switch (job.ScheduleMode) {
    case ScheduleMode::Interval: return "Her " + std::to_string(job.IntervalMinutes) + " dk";
    case ScheduleMode::Daily: return "Her gün " + time;
    case ScheduleMode::Weekly: return std::string(JobEditor::TurkishDayName(job.WeekDay)) + " " + time;
  }
  // Reached only for a value outside the enumerators.
  return "";
}

std::string ModeText(ConflictMode mode) {
  switch (mode) {
    case ConflictMode::ChangedOnly: return "Sadece değişen";
    case ConflictMode::SkipExisting: return "Var olanı atla";
    case ConflictMode::OverwriteAlways: return "Her zaman değiştir";
  }
  return "";
}

std::string LastAttemptText(const JobStatus* status) {
  // kMinTime marks a status that was never attempted.
  if (status == nullptr || status->LastAttemptUtc == kMinTime) return "-";
  Ticks local = platform::Env::Current().Zone().ToLocal(status->LastAttemptUtc);
  // A zone behind UTC can move a time near the minimum below kMinTime; such a time is clamped
  // before the conversion.
  CivilTime t = ToCivil(local < kMinTime ? kMinTime : local);
  return TwoDigits(t.day) + "." + TwoDigits(t.month) + "." + std::to_string(t.year) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

std::string ProgressText(const std::optional<ProgressInfo>& progress, bool fresh) {
  if (!progress) return "Henüz işlem yok";
  const ProgressInfo& p = *progress;
  // A fresh record with no total is still scanning. Showing the scan count here also keeps the
  // division below from dividing by zero.
  if (fresh && p.Total <= 0) {
    return "Taranan: " + std::to_string(p.Scanned) + " | Hata: " + std::to_string(p.Errors);
  }
  if (fresh) {
    // The division truncates: 37 of 200 files gives 3700 / 200 = 18, so the text reads "Dosya %18
    // (37/200)".
    int64_t percent = static_cast<int64_t>(p.Processed) * 100 / p.Total;
    std::string text = "Dosya %" + std::to_string(percent) + " (" + std::to_string(p.Processed) +
                       "/" + std::to_string(p.Total) + ") | " + Counts(p);
    if (p.CurrentTotal > 0) {
      // The product is widened so that a byte count times 100 cannot overflow 64 bits. For
      // example, 1 GiB of 4 GiB gives 25.
      __int128 scaled = static_cast<__int128>(p.CurrentBytes) * 100 / p.CurrentTotal;
      text += " | Aktarım %" + std::to_string(static_cast<int64_t>(scaled));
    }
    return text;
  }
  // A record that still says Running but is past the recent age means the run stopped updating it.
  if (p.Running) return "İşlem kesilmiş olabilir (kayıt eski)";
  return Counts(p) + " (" + std::to_string(p.Processed) + "/" + std::to_string(p.Total) + ")";
}

JobRow MakeRow(const BackupJob& job, const JobStatus* status,
               const std::optional<ProgressInfo>& progress, bool fresh) {
  JobRow row;
  row.id = job.Id;
  row.name = job.Name.value_or("");
  row.source = job.SourcePath.value_or("");
  row.target = job.TargetPath.value_or("");
  row.schedule = ScheduleText(job);
  row.mode = ModeText(job.ConflictMode);
  row.enabled = job.Enabled ? "Aktif" : "Pasif";
  row.last = LastAttemptText(status);
  // A live phase replaces the stored result only while the record is recent. A stale or missing
  // record falls back to the status, then to the waiting text.
  if (fresh && progress) {
    row.result = progress->Phase;
  } else if (status != nullptr) {
    row.result = status->Result.value_or("");
  } else {
    row.result = "Bekliyor";
  }
  // The red colour follows the stored status's error count, even while a live phase is shown.
  row.resultInDarkRed = status != nullptr && status->Errors > 0;
  row.progress = ProgressText(progress, fresh);
  return row;
}

std::string ServiceStateText(platform::ServiceState state) {
  if (state == platform::ServiceState::kNotInstalledOrUnreachable) {
    return "Kurulu değil / erişilemiyor";
  }
  return platform::ToString(state);
}

std::string StatusLine(size_t jobCount, platform::ServiceState state, const std::string& root) {
  return std::to_string(jobCount) + " görev tanımlı  |  Windows hizmeti: " +
         ServiceStateText(state) + "  |  Kayıtlar: " + root;
}

std::string CutTooltip(const std::string& text) {
  // A character beyond the BMP costs two units. 62 ASCII characters followed by one emoji need 64,
  // so the cut falls after the 62nd character.
  constexpr size_t kLimit = 63;
  size_t units = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    size_t needed = length == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
    if (units + needed > kLimit) break;
    units += needed;
    at += length;
  }
  // A truncated sequence at the end can push `at` past the size; the minimum keeps substr within
  // the text.
  return text.substr(0, std::min(at, text.size()));
}

Refreshed Refresh(bool ownIcon) {
  Refreshed out;
  try {
    out.jobs = Storage::LoadJobs();
    // This is set right after the jobs load. A later failure still lets the window take the new
    // list even though `rows` is partial.
    out.jobsRead = true;
    StatusList statuses = Storage::LoadStatuses();
    for (const BackupJob& job : out.jobs.Items) {
      std::optional<ProgressInfo> progress;
      try {
        progress = ProgressStore::Read(job.Id);
      } catch (const std::exception&) {
        // An id that is not a GUID has no progress file.
      }
      out.rows.push_back(
          MakeRow(job, StatusOf(job, statuses), progress, ProgressStore::Recent(progress)));
    }
    out.service = platform::Env::Current().Services().Query(BackupService::kServiceName);
    out.statusLine = StatusLine(out.jobs.Items.size(), out.service, Paths::Root());
    if (ownIcon) {
      TrayBackupStatus::Latest latest = TrayBackupStatus::GetLatest(&out.jobs, &statuses);
      // The tray details are read from the same jobs and statuses as the rows.
      out.lastBackupDetails = TrayBackupStatus::Details(latest.job, latest.status);
    }
  } catch (const std::exception& error) {
    // `service` keeps its default and `rows` keeps what was built before the failure.
    out.statusLine = std::string("Yenileme hatası: ") + error.what();
  }
  return out;
}

}  // namespace zeva::MainForm
