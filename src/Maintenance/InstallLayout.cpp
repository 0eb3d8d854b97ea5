/*
 * Derives the installation's host paths from the MaintenanceHost's program and data folders, and
 * formats the local time stamp that names copies folders.
 */
#include "Maintenance/InstallLayout.h"

#include <cstdio>

#include "Common/Time.h"
#include "Platform/Platform.h"

namespace zeva::maintenance {

std::string Join(const std::string& folder, const std::string& name) {
  // A separator is added only when needed: Join("/opt", "X") and Join("/opt/", "X") both give
  // "/opt/X", and an empty folder gives the bare name.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

Layout Layout::Of(platform::MaintenanceHost& host) {
  Layout layout;
  layout.programFolder = Join(host.ProgramFilesFolder(), kProductFolderName);
  const std::string data = host.ProgramDataFolder();
  layout.dataFolder = Join(data, kProductFolderName);
  layout.trayStatusFolder = Join(data, kTrayStatusFolderName);
  layout.setupFolder = Join(data, kSetupFolderName);
  return layout;
}

std::string LocalTimeStamp() {
  platform::Env& env = platform::Env::Current();
  CivilTime local = ToCivil(env.Zone().ToLocal(env.Time().UtcNow()));
  char text[32];
  // The fixed-width, zero-padded fields give 15 characters for four-digit years, so the stamps
  // sort in time order.
  std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", local.year, local.month, local.day,
                local.hour, local.minute, local.second);
  return text;
}

std::string DistFolder(const std::string& projectRoot) { return Join(projectRoot, "dist"); }

}  // namespace zeva::maintenance
