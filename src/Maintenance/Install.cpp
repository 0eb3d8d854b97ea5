// The install step: from dist/ of the product tree into the program folder,
// with the active-backup guard, the closing of the product's own window and
// tray processes, the service stop, copies of the replaced files, the
// service registration, the tray autostart, the launcher and the service
// start; on a failure after copying began over an earlier installation the
// earlier files are put back and the service runs again if it ran before.

#include <string>
#include <vector>

#include "Common/Error.h"
#include "Maintenance/ActiveBackupGuard.h"
#include "Maintenance/InstallLayout.h"
#include "Maintenance/RuntimeCheck.h"
#include "Maintenance/StepSupport.h"
#include "Maintenance/Steps.h"
#include "Maintenance/SystemEntries.h"
#include "Platform/MaintenanceHost.h"
#include "Platform/Platform.h"
#include "VersionInfo/VersionInfo.h"

namespace zeva::maintenance {
namespace {

constexpr const char* kPrefix = "[KURULUM] ";
// Seconds allowed for the service to stop before installing; the rollback allows fewer.
constexpr int kServiceStopSeconds = 45;
constexpr int kRollbackStopSeconds = 30;
// Allows up to 35 s for the window and tray processes to vanish, polled every 500 ms.
constexpr int kProcessesGoneMs = 35'000;
constexpr int kProcessesPollMs = 500;
// Then allows up to 30 s per program file for an exclusive open, polled every 700 ms.
constexpr int kBinaryReleaseMs = 30'000;
constexpr int kBinaryReleasePollMs = 700;
// Read limit of 1 GiB for the installed main program when its version block is read.
constexpr size_t kMaxProgramBytes = size_t{1} << 30;

// State shared by the install steps and RollBack. The flags and copiesFolder tell RollBack how far
// Run got and whether the service was running beforehand.
struct Installation {
  platform::MaintenanceHost& host;
  StepOutput& out;
  Layout layout;
  std::string projectRoot;
  std::string dist;
  bool serviceExisted = false;
  bool serviceWasRunning = false;
  bool copyingBegan = false;
  std::string copiesFolder;  // empty: there was no earlier installation
};

void Say(StepOutput& out, const std::string& line) { out.Progress(kPrefix + line); }

// Only the installed main and tray programs are closed and waited on; the console program is not
// among them.
std::vector<std::string> OurExecutables(const Layout& layout) {
  return {layout.Installed(kMainProgram), layout.Installed(kTrayProgram)};
}

// --- Preparation -----------------------------------------------------------

void CheckDist(Installation& in) {
  for (const char* name : kProgramFiles) {
    if (!in.host.IsFile(Join(in.dist, name))) throw ZevaError(std::string("Derleme dosyasi eksik: ") + name);
  }
  const std::string hyperV = Join(in.dist, kHyperVFolder);
  if (!in.host.IsFile(Join(hyperV, kHyperVScheduleProgram)))
    throw ZevaError("Hyper-V zamanlayıcı modülü eksik.");
  if (!in.host.IsFile(Join(hyperV, kHyperVProgram))) throw ZevaError("Hyper-V modulu eksik.");
}

void CheckRuntime(Installation& in) {
  const std::string hyperV = Join(in.dist, kHyperVFolder);
  RequireRuntime(in.host, {Join(in.dist, kMainProgram), Join(in.dist, kConsoleProgram),
                           Join(in.dist, kTrayProgram), Join(hyperV, kHyperVProgram),
                           Join(hyperV, kHyperVScheduleProgram)});
}

// --- Installation ------------------------------------------------------------

void CloseOurProcesses(Installation& in) {
  // The service's process is skipped by its id and is left to the service stop in Run.
  const int servicePid = in.host.ServiceProcessId(kServiceName);
  const std::string tray = in.layout.Installed(kTrayProgram);
  for (const platform::ProcessInfo& process : ProcessesRunning(in.host, OurExecutables(in.layout))) {
    if (process.pid == servicePid) continue;
    const bool isTray = process.executable == tray;
    // The tray is always closed. A main-program process is closed only when its command line is
    // known and lacks the service option, so one with an unreadable command line is left running.
    if (isTray || (process.commandLine && !MentionsServiceOption(*process.commandLine))) {
      Say(in.out, "Arayuz/tepsi islemi kapatiliyor: PID " + std::to_string(process.pid));
      in.host.Terminate(process.pid);
    }
  }
}

void WaitForOurProcesses(Installation& in) {
  const std::vector<std::string> ours = OurExecutables(in.layout);
  // This runs after the service stop, so it also waits for the process that was skipped above. Any
  // process still running at the timeout ends the step.
  if (!WaitUntil([&] { return ProcessesRunning(in.host, ours).empty(); }, kProcessesGoneMs,
                 kProcessesPollMs)) {
    throw ZevaError(
        "Program islemi tamamen kapanmadi. Gorev Yoneticisi uzerinden calisan islemleri kontrol "
        "edin.");
  }
}

void WaitBinaryRelease(Installation& in) {
  for (const std::string& program : OurExecutables(in.layout)) {
    // Each file gets its own full wait, so two busy files can take up to a minute.
    if (!WaitUntil([&] { return in.host.CanOpenExclusive(program); }, kBinaryReleaseMs,
                   kBinaryReleasePollMs)) {
      throw ZevaError("Dosya kilidi acilmadi: " + program +
                      ". Program, hizmet veya antivirüs dosyayi kullaniyor olabilir.");
    }
  }
  Say(in.out, "Program dosyalarinin kilidi kalkti.");
}

// A folder name not taken yet: two installations within one second keep
// both sets of copies.
std::string NewCopiesFolder(Installation& in) {
  // If the stamped name is taken, a suffix counts up from _2, for example OldVersion_<stamp>_2 and
  // then _3.
  const std::string base = Join(in.layout.setupFolder, "OldVersion_" + LocalTimeStamp());
  std::string folder = base;
  for (int n = 2; in.host.PathExists(folder); ++n) folder = base + "_" + std::to_string(n);
  return folder;
}

void KeepEarlierFiles(Installation& in) {
  // With no installed main program, copiesFolder stays empty, so RollBack restores nothing.
  if (!in.host.IsFile(in.layout.Installed(kMainProgram))) return;
  in.copiesFolder = NewCopiesFolder(in);
  in.host.CreateFolder(Join(in.copiesFolder, kHyperVFolder));
  for (const char* name : kProgramFiles) {
    const std::string installed = in.layout.Installed(name);
    // Only existing files are saved, and restore skips any file that has no saved copy.
    if (in.host.IsFile(installed)) in.host.CopyFile(installed, Join(in.copiesFolder, name));
  }
  for (const char* name : kHyperVPrograms) {
    const std::string installed = Join(in.layout.Installed(kHyperVFolder), name);
    if (in.host.IsFile(installed))
      in.host.CopyFile(installed, Join(Join(in.copiesFolder, kHyperVFolder), name));
  }
  Say(in.out, "Onceki surum dosyalari yedeklendi: " + in.copiesFolder);
}

void CopyNewFiles(Installation& in) {
  // Set before the first copy, so a failure partway through still restores the earlier files.
  in.copyingBegan = true;
  for (const char* name : kProgramFiles) in.host.CopyFile(Join(in.dist, name), in.layout.Installed(name));
  const std::string hyperV = in.layout.Installed(kHyperVFolder);
  in.host.CreateFolder(hyperV);
  for (const char* name : kHyperVPrograms)
    in.host.CopyFile(Join(Join(in.dist, kHyperVFolder), name), Join(hyperV, name));
}

void PrepareDataFolders(Installation& in) {
  for (const char* name : {"Logs", "Requests"}) in.host.CreateFolder(Join(in.layout.dataFolder, name));
  // The hardening prints its own closing line into the step's output.
  SecureData(in.out);
}

std::string TreeFile(Installation& in, const std::string& relative) {
  const std::string path = Join(in.projectRoot, relative);
  if (!in.host.IsFile(path)) throw ZevaError("Kurulum dosyasi eksik: " + path);
  return path;
}

void RegisterService(Installation& in) {
  // An already registered service keeps its unit; a unit is registered only when none existed.
  if (in.serviceExisted) return;
  const std::string unitTemplate =
      in.host.ReadSmallFile(TreeFile(in, "scripts/systemd/ZevaBilgisayarYedekleme.service"), 1 << 20);
  in.host.RegisterService(kServiceName, ServiceUnit(unitTemplate, in.layout.programFolder));
}

// The window asks for root through pkexec under this policy.
void InstallPolkitPolicy(Installation& in) {
  const std::string policy = in.host.ReadSmallFile(
      TreeFile(in, "packaging/polkit/tr.com.zevabilgisayar.yedekleme.policy"), 1 << 20);
  in.host.WriteSystemFile(kPolkitPolicy, PolkitPolicy(policy, in.layout.programFolder));
}

std::string CheckInstalledVersion(Installation& in) {
  std::optional<VersionInfo::VersionBlock> block = VersionInfo::FromElf(
      in.host.ReadSmallFile(in.layout.Installed(kMainProgram), kMaxProgramBytes));
  const std::string version = block ? block->FileVersion : std::string();
  // The version must start with the expected prefix. A missing version block gives an empty
  // string, which fails the check and starts the rollback.
  if (version.rfind("2.1.5", 0) != 0) throw ZevaError("Kurulu EXE beklenen surumde degil: " + version);
  return version;
}

// The launcher (the Start-menu shortcut's counterpart) with its icon. Linux
// desktops have no all-users desktop folder, so no second entry is made.
void MakeLaunchers(Installation& in) {
  // A failed launcher is only reported; the service still starts and the install succeeds.
  try {
    in.host.CopySystemFile(TreeFile(in, "assets/ZevaBilgisayarYedekleme.png"), kLauncherIcon);
    in.host.WriteSystemFile(kLauncherEntry,
                            LauncherEntry(in.layout.Installed(kMainProgram), in.layout.programFolder));
  } catch (const ZevaError& error) {
    Say(in.out, std::string("Kisayol olusturulamadi: ") + error.what());
  }
}

void StartService(Installation& in) {
  Say(in.out, "Windows hizmeti baslatiliyor.");
  platform::Env::Current().Services().Start(kServiceName);
}

void Run(Installation& in) {
  // Checked before any process is closed or the service is stopped, so this failure changes
  // nothing.
  if (ActiveBackupFound(in.host, Join(in.layout.dataFolder, "Progress"),
                        platform::Env::Current().Time().UtcNow()))
    throw ZevaError(kActiveBackupMessage);
  Say(in.out, "Uygulama ve sistem tepsisi islemleri kontrol ediliyor.");
  CloseOurProcesses(in);
  // The service is stopped only if it was active at the start.
  if (in.serviceWasRunning) {
    Say(in.out, "Windows hizmeti durduruluyor.");
    StopServiceAndWait(kServiceStopSeconds);
  }
  WaitForOurProcesses(in);
  WaitBinaryRelease(in);
  in.host.CreateFolder(in.layout.programFolder);
  // Copies are taken only after every process has released the files, and before the new files
  // overwrite them.
  KeepEarlierFiles(in);
  CopyNewFiles(in);
  PrepareDataFolders(in);
  SetPublicFolderRules(in.host, in.layout, "Tepsi durum klasoru izinleri ayarlanamadi.",
                       "Tepsi durum klasoru icin okuma izni verilemedi.");
  RegisterService(in);
  InstallPolkitPolicy(in);
  WriteTrayAutostart(in.host, in.layout);
  // Read back from the installed file after copying, so it checks what actually landed in the
  // program folder.
  const std::string version = CheckInstalledVersion(in);
  MakeLaunchers(in);
  // Started on every successful install, whether or not the service ran before.
  StartService(in);
  Say(in.out, "BASARILI, surum: " + version);
}

// A file whose bytes already are the saved ones is left alone: a console
// command still running from the program folder keeps its file busy, and
// that file was never overwritten.
void PutEarlierFilesBack(Installation& in) {
  // First stops a service that StartService may have launched on the new files.
  StopServiceAndWait(kRollbackStopSeconds);
  auto restore = [&](const std::string& saved, const std::string& installed) {
    // A saved file that is missing is skipped. A file whose content already matches is not copied,
    // so a busy but unchanged file does not fail the restore.
    if (!in.host.IsFile(saved) || SameContent(in.host, saved, installed)) return;
    in.host.CopyFile(saved, installed);
  };
  for (const char* name : kProgramFiles) restore(Join(in.copiesFolder, name), in.layout.Installed(name));
  for (const char* name : kHyperVPrograms)
    restore(Join(Join(in.copiesFolder, kHyperVFolder), name),
            Join(in.layout.Installed(kHyperVFolder), name));
  Say(in.out, "Onceki dosyalar geri yuklendi.");
}

void RollBack(Installation& in) {
  // Files are restored only when copying began over an earlier installation; a failed first
  // install keeps the new files.
  if (in.copyingBegan && !in.copiesFolder.empty()) {
    try {
      PutEarlierFilesBack(in);
    } catch (const ZevaError& error) {
      Say(in.out, std::string("GERİ ALMA HATASI: ") + error.what());
    }
  }
  platform::ServiceControl& services = platform::Env::Current().Services();
  // Restarts the service only if it ran before and is now stopped; for example, after a restore
  // the service was stopped above and runs again here on the earlier files.
  if (in.serviceWasRunning && services.Query(kServiceName) == platform::ServiceState::kStopped) {
    try {
      services.Start(kServiceName);
    } catch (const ZevaError& error) {
      Say(in.out, std::string("Hizmet yeniden baslatilamadi: ") + error.what());
    }
  }
}

}  // namespace

void Install(const std::string& projectRoot, const Authorization& auth, StepOutput& out) {
  platform::MaintenanceHost& host = platform::CurrentMaintenanceHost();
  // The rollback state starts as nothing done; the two service flags are filled in below.
  Installation in{host, out, Layout::Of(host), projectRoot, DistFolder(projectRoot), false, false, false, {}};

  // Failures in these checks are thrown directly and never reach RollBack.
  RequireAuthorization(auth, "Yonetici dogrulamasi iptal edildi.");
  if (!host.IsAdministrator()) throw ZevaError("Kurulum icin Windows yonetici yetkisi gerekli.");
  CheckDist(in);
  CheckRuntime(in);
  // Both service facts are taken before Run changes anything, so RollBack works from the state at
  // the start.
  in.serviceExisted = host.ServiceRegistered(kServiceName);
  in.serviceWasRunning = ServiceActive(platform::Env::Current().Services().Query(kServiceName));

  try {
    Run(in);
  } catch (const std::exception& error) {
    const std::string message = error.what();
    Say(out, "HATA: " + message);
    RollBack(in);
    throw ZevaError("Kurulum basarisiz: " + message);
  }
}

}  // namespace zeva::maintenance
