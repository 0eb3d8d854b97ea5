#include <string>

#include "BackupOperations/BackupOperations.h"
#include "Common/Time.h"
#include "Models/Log.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::BackupOperations {
namespace {

std::string Pad(int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

// Always seven fraction digits, also when they are all zero: the central
// report reads the field by position.
std::string OverviewTime(Ticks utc) {
  const CivilTime c = ToCivil(utc);
  return Pad(c.year, 4) + "-" + Pad(c.month, 2) + "-" + Pad(c.day, 2) + "T" + Pad(c.hour, 2) +
         ":" + Pad(c.minute, 2) + ":" + Pad(c.second, 2) + "." + Pad(c.fraction, 7) + "Z";
}

// A stop wins over errors: the run did not get to finish its work.
const char* ResultWord(const BackupResult& result) {
  if (result.Cancelled) return "DURDURULDU";
  if (result.Errors > 0) return "KISMİ/HATA";
  return "BAŞARILI";
}

// As in the daily log: a hand-edited job id must not start a line of its own,
// or one run would show as two in the central report.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

// Overview log "Reports\overview.log": UTF-8 without byte-order mark, no
// header, one line per run ended by CR LF, only ever appended to:
//   time|job id|result word|copied|skipped|errors
std::string OverviewLine(Ticks utc, const std::string& jobId, const BackupResult& result) {
  return OverviewTime(utc) + "|" + OneLine(jobId) + "|" + ResultWord(result) + "|" +
         std::to_string(result.Copied) + "|" + std::to_string(result.Skipped) + "|" +
         std::to_string(result.Errors);
}

void PublishSummary(const BackupJob& job, const BackupResult& result,
                    const std::string& reportPath) {
  auto& env = platform::Env::Current();
  const std::string line = OverviewLine(env.Time().UtcNow(), job.Id, result);
  env.Files().CreateDirectories(Paths::Reports());
  // No lock of its own: a concurrent append fails and reaches the caller.
  env.Files().AppendExclusive(Paths::Join(Paths::Reports(), "overview.log"), line + "\r\n");
  try {
    SendAlertIfNeeded(job, result, reportPath);
  } catch (const std::exception& e) {
    Log::Write(job.Id, std::string("BİLDİRİM GÖNDERİLEMEDİ: ") + e.what());
  }
}

}  // namespace zeva::BackupOperations
