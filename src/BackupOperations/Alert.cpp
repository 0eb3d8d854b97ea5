#include "BackupOperations/BackupOperations.h"
#include "Common/Error.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::BackupOperations {

// Stands in until the failure mail with its settings reader replaces it.
// Without alert-settings.xml no mail is configured and nothing is said; with
// it, the administrator who set up mail must learn from the log that none
// went out, rather than wait for a mail that never comes.
void SendAlertIfNeeded(const BackupJob& job, const BackupResult& result,
                       const std::string& reportPath) {
  (void)job;
  (void)reportPath;
  if (!result.Cancelled && result.Errors == 0) return;
  if (!platform::Env::Current().Files().Exists(Paths::AlertSettings())) return;
  throw ZevaError("E-posta bildirimi bu sürümde henüz yok.");
}

}  // namespace zeva::BackupOperations
