#pragma once

// What a Hyper-V schedule keeps in the settings folder: its id, its settings
// file, its sealed NAS account and its log. Everything is named after the id.

#include <optional>
#include <string>

#include "NetworkCredentials/ShareCredentials.h"

namespace zeva::hyperv {

struct ScheduleSettings {
  std::string id, vmName, vmId, targetRoot, stageRoot;
  std::string frequency = "Daily", weekday = "Saturday", time = "02:00";
  int keepCount = 7;
  std::string savedUtc;
};

// First 20 hexadecimal digits of SHA-256 over lower(VM id) + "|" + lower(target).
std::string ScheduleId(const std::string& vmId, const std::string& normalizedTarget);
bool IsScheduleId(const std::string& id);

// The settings folder, created when missing and its access list reset to
// the system account and the administrators ("Zamanlama klasör izni
// ayarlanamadı." when that fails).
std::string SettingsFolder();
std::string SettingsFile(const std::string& id);
std::string CredentialFile(const std::string& id);
std::string LogFile(const std::string& id);

void WriteSettings(const ScheduleSettings& settings);
// Read-Settings with its three refusals.
ScheduleSettings ReadSettings(const std::string& id);

// "\\server\share" of a UNC target, or the refusal for another path.
std::string NasShareRoot(const std::string& target);
// Seals the account under the schedule's id and stores it through ".new".
void SaveAccount(const std::string& id, const std::string& shareRoot, const ShareCredentials& account);
// Nothing when the schedule has no account; the refusal when the stored one
// belongs to another share; the sealer's error when it does not open here.
std::optional<ShareCredentials> OpenAccount(const std::string& id, const std::string& shareRoot);

// Appends "yyyy-MM-ddTHH:mm:ss text" to the schedule's log; a failure is a
// warning on standard error only.
void LogLine(const std::string& id, const std::string& text);

// `content` is written to `path` + ".new", which then replaces `path`.
void WriteThroughNew(const std::string& path, const std::string& content);

}  // namespace zeva::hyperv
