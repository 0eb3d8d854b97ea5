#pragma once

// The secret-free snapshot of the latest run and the last ten runs, written
// beside the data folder for the tray agent of every user.
//
// File "status.xml" in the public folder:
// <ZevaBackupTrayStatus xmlns:xsi=".." xmlns:xsd="..">
//   <LastAttemptUtc/><LastSuccessUtc/><Result/><Copied/><Skipped/><Errors/>
//   <LastJobKey/><History><Backup><WhenUtc/><Result/><Copied/><Skipped/>
//   <Errors/><JobKey/></Backup>...</History></ZevaBackupTrayStatus>
// Same value forms and reading rules as the status store; a field without
// text has no element; history oldest first.

#include <optional>
#include <string>
#include <vector>

#include "Models/Models.h"

namespace zeva {

struct TrayHistoryEntry {
  Ticks WhenUtc = kMinTime;
  OptText Result;
  int32_t Copied = 0;
  int32_t Skipped = 0;
  int32_t Errors = 0;
  OptText JobKey;
};

struct TrayPublicSnapshot {
  Ticks LastAttemptUtc = kMinTime;
  Ticks LastSuccessUtc = kMinTime;
  OptText Result;
  int32_t Copied = 0;
  int32_t Skipped = 0;
  int32_t Errors = 0;
  OptText LastJobKey;
  std::vector<TrayHistoryEntry> History;
};

namespace TrayPublicStatus {

inline constexpr size_t kHistoryLimit = 10;

std::string Folder();    // CommonAppData\ZevaBilgisayarYedeklemeTrayStatusV2
std::string FilePath();  // Folder()\status.xml

// Writes the snapshot built from `statuses` and the file's previous one;
// ZevaError when it cannot. Writes nothing when no status has an attempt.
void Publish(const StatusList& statuses);
// Nothing when the file or folder is missing; ZevaError for any other failure.
std::optional<TrayPublicSnapshot> Read();

std::optional<TrayPublicSnapshot> BuildSnapshot(const StatusList* statuses,
                                                const std::optional<TrayPublicSnapshot>& previous);
std::optional<TrayPublicSnapshot> Latest(const StatusList& statuses);

// Local-time texts; lines separated by CR LF.
std::string Summary(const std::optional<TrayPublicSnapshot>& snapshot);
std::string Details(const std::optional<TrayPublicSnapshot>& snapshot);
std::string HistoryDetails(const std::optional<TrayPublicSnapshot>& snapshot);

std::string Format(const TrayPublicSnapshot& snapshot);
TrayPublicSnapshot Parse(const std::string& xml);  // ZevaError when not parseable

}  // namespace TrayPublicStatus
}  // namespace zeva
