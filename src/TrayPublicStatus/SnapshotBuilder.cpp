/*
 * Merges the current status list with the previous public snapshot. The status with the latest
 * attempt supplies the snapshot's fields. The last success is the greatest success time across all
 * statuses. The previous history is carried over, gains an entry only when the latest run differs
 * from its last entry, and is trimmed to kHistoryLimit, keeping the newest entries.
 */
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva::TrayPublicStatus {
namespace {

bool SameRun(const TrayHistoryEntry& entry, const JobStatus& status) {
  // Exact, case-sensitive comparison: a republication of the same statuses
  // (service start) must add nothing, any real new run must add an entry.
  return entry.WhenUtc == status.LastAttemptUtc && entry.JobKey == status.JobId &&
         entry.Result == status.Result && entry.Copied == status.Copied &&
         entry.Skipped == status.Skipped && entry.Errors == status.Errors;
}

}  // namespace

std::optional<TrayPublicSnapshot> BuildSnapshot(const StatusList* statuses,
                                                const std::optional<TrayPublicSnapshot>& previous) {
  // With no statuses, or (below) no attempted status, the previous snapshot comes back unchanged;
  // that may be nullopt.
  if (statuses == nullptr) return previous;

  Ticks greatestSuccess = kMinTime;
  const JobStatus* latest = nullptr;
  for (const JobStatus& status : statuses->Items) {
    // Checked before the attempt filter, so a success time still counts even for a status whose
    // attempt time is kMinTime.
    if (status.LastSuccessUtc > greatestSuccess) greatestSuccess = status.LastSuccessUtc;
    if (status.LastAttemptUtc == kMinTime) continue;
    // Strictly greater: on equal times the entry earlier in the list stays.
    if (latest == nullptr || status.LastAttemptUtc > latest->LastAttemptUtc) latest = &status;
  }
  if (latest == nullptr) return previous;

  TrayPublicSnapshot snapshot;
  snapshot.LastAttemptUtc = latest->LastAttemptUtc;
  snapshot.LastSuccessUtc = greatestSuccess;
  snapshot.Result = latest->Result;
  snapshot.Copied = latest->Copied;
  snapshot.Skipped = latest->Skipped;
  snapshot.Errors = latest->Errors;
  snapshot.LastJobKey = latest->JobId;
  // The history comes only from `previous`. Latest passes nullopt, so there it starts empty and
  // ends with this one run.
  if (previous) snapshot.History = previous->History;

  // Only the newest entry is compared, so a run equal to an older entry but not the newest still
  // adds an entry.
  if (snapshot.History.empty() || !SameRun(snapshot.History.back(), *latest)) {
    snapshot.History.push_back(TrayHistoryEntry{latest->LastAttemptUtc, latest->Result,
                                                latest->Copied, latest->Skipped, latest->Errors,
                                                latest->JobId});
  }
  // Example: 10 kept entries plus one new one make 11, and erase drops the single oldest at the
  // front, keeping the newest 10.
  if (snapshot.History.size() > kHistoryLimit) {
    snapshot.History.erase(snapshot.History.begin(),
                           snapshot.History.end() - static_cast<std::ptrdiff_t>(kHistoryLimit));
  }
  return snapshot;
}

std::optional<TrayPublicSnapshot> Latest(const StatusList& statuses) {
  return BuildSnapshot(&statuses, std::nullopt);
}

}  // namespace zeva::TrayPublicStatus
