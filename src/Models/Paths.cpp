/*
 * Builds every data-folder path from the platform's common application-data folder on each call.
 * It also creates the folders that must exist before log lines and requests are written.
 */
#include "Models/Paths.h"

#include "Platform/Platform.h"

namespace zeva::Paths {

// Example: Join("C:\Data", "Logs") and Join("C:\Data\", "Logs") both give C:\Data\Logs. An empty
// folder returns the name alone, and either slash counts as a trailing separator.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '\\' || last == '/') return folder + name;
  return folder + "\\" + name;
}

std::string Root() {
  return Join(platform::Env::Current().Dirs().CommonAppData(), "ZevaBilgisayarYedekleme");
}

std::string Jobs() { return Join(Root(), "jobs.xml"); }
std::string Statuses() { return Join(Root(), "status.xml"); }
std::string LogDir() { return Join(Root(), "Logs"); }
std::string Requests() { return Join(Root(), "Requests"); }
std::string Progress() { return Join(Root(), "Progress"); }
std::string Reports() { return Join(Root(), "Reports"); }
std::string TargetIdentities() { return Join(Root(), "TargetIdentities"); }
std::string Secrets() { return Join(Root(), "Secrets"); }
std::string RestoreTest() { return Join(Root(), "RestoreTest"); }
std::string AlertSettings() { return Join(Root(), "alert-settings.xml"); }

// Only Root, Logs and Requests are created here. Progress, Reports, TargetIdentities, Secrets and
// RestoreTest are not created by this call.
void Ensure() {
  auto& files = platform::Env::Current().Files();
  // Administrators only from the first moment: what is created below inherits it.
  files.CreateAdminOnlyDirectory(Root());
  files.CreateDirectories(LogDir());
  files.CreateDirectories(Requests());
}

}  // namespace zeva::Paths
