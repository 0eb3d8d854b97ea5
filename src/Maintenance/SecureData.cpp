// The data-folder hardening: the data folder, its Requests, Secrets and Logs
// folders, the files directly in those three (links skipped, subfolders not
// entered) and jobs.xml get the administrators-only rules. Only rules are
// written; nothing is read, moved or deleted.

#include "Maintenance/InstallLayout.h"
#include "Maintenance/Steps.h"
#include "Platform/MaintenanceHost.h"

namespace zeva::maintenance {
namespace {

void SecureFolder(platform::MaintenanceHost& host, const std::string& folder) {
  if (!host.IsFolder(folder)) host.CreateFolder(folder);
  host.RestrictFolder(folder);
}

}  // namespace

void SecureData(StepOutput& out) {
  platform::MaintenanceHost& host = platform::CurrentMaintenanceHost();
  const Layout layout = Layout::Of(host);
  SecureFolder(host, layout.dataFolder);
  for (const char* name : {"Requests", "Secrets", "Logs"}) {
    const std::string folder = Join(layout.dataFolder, name);
    SecureFolder(host, folder);
    for (const platform::FolderEntry& entry : host.List(folder)) {
      if (entry.isFile && !entry.isLink) host.RestrictFile(Join(folder, entry.name));
    }
  }
  const std::string jobs = Join(layout.dataFolder, "jobs.xml");
  if (host.IsFile(jobs)) host.RestrictFile(jobs);
  out.Progress("Görev, kuyruk, kimlik bilgisi ve kayıt klasörleri korundu.");
}

std::string ProgramFolder() {
  return Layout::Of(platform::CurrentMaintenanceHost()).programFolder;
}

}  // namespace zeva::maintenance
