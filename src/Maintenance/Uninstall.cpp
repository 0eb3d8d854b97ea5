// The uninstall step: only what makes the product run by itself goes (the
// service registration and the tray's autostart entry). Program files,
// launchers, the data folder, the public tray folder, the setup folder,
// Hyper-V schedules and all backups stay.

#include "Common/Error.h"
#include "Maintenance/InstallLayout.h"
#include "Maintenance/StepSupport.h"
#include "Maintenance/Steps.h"
#include "Platform/MaintenanceHost.h"

namespace zeva::maintenance {
namespace {

constexpr int kServiceStopSeconds = 30;

}  // namespace

void Uninstall(const Authorization& auth, StepOutput& out) {
  platform::MaintenanceHost& host = platform::CurrentMaintenanceHost();
  RequireAuthorization(auth, "Yönetici doğrulaması iptal edildi.");

  if (host.ServiceRegistered(kServiceName)) {
    StopServiceAndWait(kServiceStopSeconds);
    host.DeleteService(kServiceName);
    out.Progress("Hizmet kaldırıldı. Görevler ve yedek dosyaları korundu.");
  } else {
    out.Progress("Hizmet kurulu değil.");
  }
  if (host.SystemFileExists(kAutostartEntry)) {
    host.DeleteSystemFile(kAutostartEntry);
    out.Progress("Sistem tepsisi otomatik baslangic kaydi kaldirildi.");
  }
  out.Progress("Acik bir mor Z simgesi varsa Tamamen Cik secenegini kullanin.");
}

}  // namespace zeva::maintenance
