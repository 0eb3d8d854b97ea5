#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/Platform.h"

namespace zeva::BackupEngine {
namespace {

constexpr int32_t kMinutesOfYear = 525'600;

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool Nested(const std::string& a, const std::string& b) {
  return EqualOrChild(a, b) || EqualOrChild(b, a);
}

// Two drive letters may name folders of one tree (a letter mapped to a folder
// of the root file system), so the places the paths reach are compared too.
bool NestedOnTheMachine(const std::string& source, const std::string& target) {
  auto& files = platform::Env::Current().Files();
  return Nested(Normalize(files.HostLocation(source)), Normalize(files.HostLocation(target)));
}

}  // namespace

bool ParseTimeOfDay(const std::optional<std::string>& text, int& hour, int& minute) {
  if (!text || text->size() != 5) return false;
  const std::string& s = *text;
  if (!IsDigit(s[0]) || !IsDigit(s[1]) || s[2] != ':' || !IsDigit(s[3]) || !IsDigit(s[4]))
    return false;
  const int h = (s[0] - '0') * 10 + (s[1] - '0');
  const int m = (s[3] - '0') * 10 + (s[4] - '0');
  if (h > 23 || m > 59) return false;
  hour = h;
  minute = m;
  return true;
}

// The range rules hold whether or not their feature is switched on, so that a
// job never carries a value that would break the run once it is.
void Validate(const BackupJob* job) {
  if (job == nullptr) throw ZevaError("Görev seçilmedi.");
  if (IsBlank(job->Name)) throw ZevaError("Görev adı boş olamaz.");
  const std::string source = Normalize(job->SourcePath);
  const std::string target = Normalize(job->TargetPath);
  if (Nested(source, target) || NestedOnTheMachine(source, target))
    throw ZevaError("Kaynak ve hedef klasörleri aynı veya iç içe olamaz. Ayrı klasörler seçin.");
  if (!InRange(job->RetryCount, 1, 12)) throw ZevaError("Yeniden deneme 1-12 arasında olmalı.");
  if (!InRange(job->MaxVersionsPerFile, 2, 100))
    throw ZevaError("Sürüm sınırı 2-100 arasında olmalı.");
  if (!InRange(job->MaxChangePercent, 1, 100))
    throw ZevaError("Toplu değişiklik eşiği 1-100 olmalı.");
  if (job->UseLocalVss && job->SourcePath && job->SourcePath->starts_with("\\\\"))
    throw ZevaError("Uzaktaki NAS/SMB paylaşımı için yerel VSS kullanılamaz.");
  if (job->ScheduleMode == ScheduleMode::Interval &&
      !InRange(job->IntervalMinutes, 1, kMinutesOfYear))
    throw ZevaError("Dakika aralığı 1 ile 525600 arasında olmalı.");
  int hour = 0, minute = 0;
  if (!ParseTimeOfDay(job->TimeOfDay, hour, minute))
    throw ZevaError("Saat HH:mm biçiminde olmalı.");
}

}  // namespace zeva::BackupEngine
