#pragma once

// The installation's names and places, shared by the maintenance steps.
// Host paths ("/opt/ZevaBilgisayarYedekleme"), made from the machine's
// folders of MaintenanceHost.

#include <array>
#include <string>

#include "Platform/MaintenanceHost.h"

namespace zeva::maintenance {

inline constexpr const char* kServiceName = "ZevaBilgisayarYedekleme";
inline constexpr const char* kProductFolderName = "ZevaBilgisayarYedekleme";
inline constexpr const char* kMainProgram = "ZevaBilgisayarYedekleme";
inline constexpr const char* kTrayProgram = "ZevaBilgisayarYedeklemeTray";
inline constexpr const char* kConsoleProgram = "ZevaBilgisayarYedeklemeCLI";
inline constexpr const char* kLogo = "ZevaBilgisayarLogo.png";
inline constexpr const char* kHyperVFolder = "HyperV";
inline constexpr const char* kHyperVProgram = "ZevaHyperV";
inline constexpr const char* kHyperVScheduleProgram = "ZevaHyperVSchedule";
inline constexpr const char* kTrayStatusFolderName = "ZevaBilgisayarYedeklemeTrayStatusV2";
inline constexpr const char* kSetupFolderName = "ZevaBilgisayarSetup";

// The seven installed files in the order of every check and copy.
inline constexpr std::array<const char*, 7> kProgramFiles = {
    "ZevaBilgisayarYedekleme",        "ZevaBilgisayarYedeklemeCLI",
    "ZevaBilgisayarYedekleme.config", "ZevaBilgisayarYedeklemeCLI.config",
    "ZevaBilgisayarLogo.png",         "ZevaBilgisayarYedeklemeTray",
    "ZevaBilgisayarYedeklemeTray.config"};
// The two Hyper-V programs, below kHyperVFolder, in the order they are copied.
inline constexpr std::array<const char*, 2> kHyperVPrograms = {"ZevaHyperV", "ZevaHyperVSchedule"};

// System files below the system root.
inline constexpr const char* kAutostartEntry = "etc/xdg/autostart/ZevaBilgisayarYedeklemeTray.desktop";
inline constexpr const char* kLauncherEntry = "usr/share/applications/ZevaBilgisayarYedekleme.desktop";
inline constexpr const char* kLauncherIcon = "usr/share/pixmaps/ZevaBilgisayarYedekleme.png";
inline constexpr const char* kPolkitPolicy =
    "usr/share/polkit-1/actions/tr.com.zevabilgisayar.yedekleme.policy";

std::string Join(const std::string& folder, const std::string& name);

struct Layout {
  std::string programFolder;    // <ProgramFiles>/ZevaBilgisayarYedekleme
  std::string dataFolder;       // <ProgramData>/ZevaBilgisayarYedekleme
  std::string trayStatusFolder; // <ProgramData>/ZevaBilgisayarYedeklemeTrayStatusV2
  std::string setupFolder;      // <ProgramData>/ZevaBilgisayarSetup

  std::string Installed(const std::string& name) const { return Join(programFolder, name); }
  static Layout Of(platform::MaintenanceHost& host);
};

// Local time of now as yyyyMMdd_HHmmss (names of the copies folders).
std::string LocalTimeStamp();

// The product tree's dist folder and its files.
std::string DistFolder(const std::string& projectRoot);

}  // namespace zeva::maintenance
