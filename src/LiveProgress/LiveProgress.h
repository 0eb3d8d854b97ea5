#pragma once

// Live progress of a run: a small XML file per job in the data folder's
// Progress folder, rewritten at most every two seconds, read by the window
// and by setup. A record that says running but was not refreshed for two
// minutes belongs to a run that was cut off.
//
// File Progress\<32 lowercase hex digits>.xml:
// <ProgressInfo><JobId/><UpdatedUtc/><Phase/><Running/><Scanned/><Total/>
//   <Processed/><Copied/><Skipped/><Errors/><CurrentBytes/><CurrentTotal/></ProgressInfo>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Common/Time.h"

namespace zeva {

struct ProgressInfo {
  std::string JobId;
  Ticks UpdatedUtc = kMinTime;
  std::string Phase = "Başlıyor";
  bool Running = true;
  int32_t Scanned = 0;
  int32_t Total = 0;
  int32_t Processed = 0;
  int32_t Copied = 0;
  int32_t Skipped = 0;
  int32_t Errors = 0;
  int64_t CurrentBytes = 0;
  int64_t CurrentTotal = 0;
};

// Phases written by the run.
inline constexpr const char* kPhaseScanning = "Kaynak taranıyor";
inline constexpr const char* kPhaseCopying = "Kopyalanıyor";
inline constexpr const char* kPhaseDone = "Tamamlandı";
inline constexpr const char* kPhasePartial = "Hatalı / kısmi";
inline constexpr const char* kPhaseStopped = "Durduruldu";

// The publisher a run fills. Setting fields writes nothing; Publish writes.
// Not thread-safe: one run, one thread.
class LiveProgress : public ProgressInfo {
 public:
  explicit LiveProgress(std::string jobId);

  // Writes the record, at most every 2 seconds unless forced. Never fails
  // towards the caller: a failed write is logged "İLERLEME KAYDI UYARISI: ".
  void Publish(bool force);

  // A process-wide watcher told of every Publish call, written or not (the
  // console's live line). Set before runs start; null to remove.
  using Observer = std::function<void(const ProgressInfo&)>;
  static void SetObserver(Observer observer);

 private:
  bool attempted_ = false;
  Ticks lastAttemptUtc_ = kMinTime;
};

namespace ProgressStore {

// Fails with the platform's message or "Geçersiz görev kimliği.".
void Write(const ProgressInfo& info);
// Nothing when there is no file or it cannot be read or parsed; fails only
// for an id that is not a GUID.
std::optional<ProgressInfo> Read(const std::string& jobId);
// Present, running, and written less than 2 minutes before now.
bool Recent(const std::optional<ProgressInfo>& value);

// Any usual written form of a GUID (hyphens, braces, either case) as 32
// lowercase hex digits; nothing otherwise.
std::optional<std::string> CanonicalGuid(const std::string& id);
std::string FilePath(const std::string& jobId);  // fails for a non-GUID id

std::string Format(const ProgressInfo& info);
ProgressInfo Parse(const std::string& xml);  // ZevaError when not parseable

}  // namespace ProgressStore
}  // namespace zeva
