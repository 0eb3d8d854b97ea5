#include "BackupEngine/BackupEngine.h"

#include "EnterpriseBackup/EnterpriseBackup.h"

namespace zeva::BackupEngine {

// The copy run records its own outcome (SaveEnterpriseResult), so every run
// that started is recorded however it ended; one that never started is not.
BackupResult Run(const BackupJob& job, const StopTest& stop) {
  Validate(&job);
  return EnterpriseBackup::Run(job, stop);
}

}  // namespace zeva::BackupEngine
