#pragma once

// Texts about the most recent run made from the private stores, for the
// management window and the self-test.

#include <string>

#include "Models/Models.h"

namespace zeva::TrayBackupStatus {

struct Latest {
  const BackupJob* job = nullptr;        // points into the given JobList
  const JobStatus* status = nullptr;     // points into the given StatusList
};

Latest GetLatest(const JobList* jobs, const StatusList* statuses);
std::string Summary(const BackupJob* job, const JobStatus* status);
std::string Details(const BackupJob* job, const JobStatus* status);

}  // namespace zeva::TrayBackupStatus
