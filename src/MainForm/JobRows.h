#pragma once

// The texts of the management window's job list, footer and own tray icon,
// made from the stores without any widget.

#include <optional>
#include <string>
#include <vector>

#include "LiveProgress/LiveProgress.h"
#include "Models/Models.h"
#include "Platform/Platform.h"

namespace zeva::MainForm {

struct JobRow {
  std::string id, name, source, target, schedule, mode, enabled, last, result, progress;
  bool resultInDarkRed = false;  // the status counts errors
};

// "Her 60 dk", "Her gün 02:00", "Pazar 02:00".
std::string ScheduleText(const BackupJob& job);
// "Sadece değişen", "Var olanı atla", "Her zaman değiştir".
std::string ModeText(ConflictMode mode);
// The last attempt in local time as "dd.MM.yyyy HH:mm"; "-" without one.
std::string LastAttemptText(const JobStatus* status);
// The progress column; `fresh` is ProgressStore::Recent of the record.
std::string ProgressText(const std::optional<ProgressInfo>& progress, bool fresh);
JobRow MakeRow(const BackupJob& job, const JobStatus* status,
               const std::optional<ProgressInfo>& progress, bool fresh);

// The service's state as the service controller names it, or
// "Kurulu değil / erişilemiyor".
std::string ServiceStateText(platform::ServiceState state);
// "<n> görev tanımlı  |  Windows hizmeti: <state>  |  Kayıtlar: <data folder>".
std::string StatusLine(size_t jobCount, platform::ServiceState state, const std::string& root);

// At most 63 characters (UTF-16 units, as the notification area counts),
// never splitting a character.
std::string CutTooltip(const std::string& text);

inline constexpr const char* kTooltipAtStart = "Zeva Bilgisayar Yedekleme - Hyper-V Sürümü";
inline constexpr const char* kTooltipLocked = "Zeva Bilgisayar Yedekleme | Yönetim kilitli";
inline constexpr const char* kLastBackupAtStart = "Son yedekleme: Henüz yok";
inline constexpr const char* kLastBackupLocked = "Son yedekleme: Kilitli";
inline constexpr const char* kServiceLineAtStart = "Windows hizmeti: Kontrol ediliyor";
inline constexpr const char* kNoLastBackup = "Henüz tamamlanmış bir yedekleme bulunmuyor.";

// One refresh of the list: the stores are read (never waiting on a file a
// run holds: reads share, a progress file that cannot be read counts as
// none), the rows made in store order.
struct Refreshed {
  bool jobsRead = false;           // `jobs` holds the store's list
  JobList jobs;
  std::vector<JobRow> rows;        // as far as they were built
  std::string statusLine;          // or "Yenileme hatası: " + message
  platform::ServiceState service = platform::ServiceState::kNotInstalledOrUnreachable;
  std::optional<std::string> lastBackupDetails;  // only with the window's own icon
};
Refreshed Refresh(bool ownIcon);

}  // namespace zeva::MainForm
