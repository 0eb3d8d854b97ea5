/*
 * Builds the tray's Turkish texts from a public snapshot: a one-line summary, the latest-run
 * details and the run history, each with a fixed text when there is no snapshot. All times are
 * shown in local time. Summary treats a blank result as unknown, while Details and HistoryDetails
 * treat only a missing result as unknown and print an empty one as it is.
 */
#include "Common/Text.h"
#include "Platform/Platform.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva::TrayPublicStatus {
namespace {

constexpr const char* kLineBreak = "\r\n";
constexpr const char* kUnknown = "Bilinmiyor";

// Local wall-clock time of a stored UTC time. A result before the minimum
// time (the minimum time in a zone west of UTC) stays the minimum time.
Ticks ToLocal(Ticks utc) {
  Ticks local = platform::Env::Current().Zone().ToLocal(utc);
  return local < kMinTime ? kMinTime : local;
}

std::string ResultOrUnknownWhenMissing(const OptText& result) {
  // Only nullopt becomes "Bilinmiyor"; an empty or blank result is shown as it is.
  return result ? *result : kUnknown;
}

}  // namespace

std::string Summary(const std::optional<TrayPublicSnapshot>& snapshot) {
  if (!snapshot) return "Henüz durum kaydı yok";
  // Unlike Details, a blank result here also reads "Bilinmiyor".
  const std::string result = IsBlank(snapshot->Result) ? kUnknown : *snapshot->Result;
  return result + " (" + FormatDayMonthTime(ToLocal(snapshot->LastAttemptUtc)) + ")";
}

std::string Details(const std::optional<TrayPublicSnapshot>& snapshot) {
  if (!snapshot) return "Henüz kayıt bulunmuyor. İlk yedeklemeden sonra kontrol edin.";
  // kMinTime means no run has succeeded yet, so it shows "Yok" rather than a minimum date.
  const std::string lastSuccess = snapshot->LastSuccessUtc == kMinTime
                                      ? "Yok"
                                      : FormatTurkishDateTime(ToLocal(snapshot->LastSuccessUtc));
  return "Son işlem: " + FormatTurkishDateTime(ToLocal(snapshot->LastAttemptUtc)) + kLineBreak +
         "Sonuç: " + ResultOrUnknownWhenMissing(snapshot->Result) + kLineBreak +
         "Kopyalanan: " + std::to_string(snapshot->Copied) + kLineBreak +
         "Atlanan: " + std::to_string(snapshot->Skipped) + kLineBreak +
         "Hatalı: " + std::to_string(snapshot->Errors) + kLineBreak +
         "Son başarılı işlem: " + lastSuccess + kLineBreak +
         kLineBreak +
         "Tüm görev ayrıntıları yönetim ekranındadır.";
}

std::string HistoryDetails(const std::optional<TrayPublicSnapshot>& snapshot) {
  if (!snapshot || snapshot->History.empty()) return "Henüz tamamlanmış yedekleme kaydı yok.";
  std::string text;
  // Reverse order puts the newest run first. Entries are separated by a blank line: for history
  // [A, B] the text is B's two lines, CR LF CR LF, then A's two lines.
  for (auto entry = snapshot->History.rbegin(); entry != snapshot->History.rend(); ++entry) {
    if (!text.empty()) text += std::string(kLineBreak) + kLineBreak;
    text += FormatTurkishDateTime(ToLocal(entry->WhenUtc)) + " - " +
            ResultOrUnknownWhenMissing(entry->Result) + kLineBreak +
            "Kopyalanan: " + std::to_string(entry->Copied) +
            " | Atlanan: " + std::to_string(entry->Skipped) +
            " | Hatalı: " + std::to_string(entry->Errors);
  }
  return text;
}

}  // namespace zeva::TrayPublicStatus
