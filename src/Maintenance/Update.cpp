// The update step: the seven program files replaced in place from dist/,
// with copies of the replaced ones inside the program folder. It closes
// nothing itself: an open management window or tray agent anywhere refuses
// it, and the service's own stop ends a running backup.

#include <string>

#include "Common/Error.h"
#include "Maintenance/InstallLayout.h"
#include "Maintenance/StepSupport.h"
#include "Maintenance/Steps.h"
#include "Platform/MaintenanceHost.h"
#include "Platform/Platform.h"

namespace zeva::maintenance {
namespace {

// The same limit applies both before copying and before putting files back.
constexpr int kServiceStopSeconds = 120;

// State shared by the update's phases; KeepReplacedFiles sets copiesFolder, and Run and RollBack
// read it.
struct Update {
  platform::MaintenanceHost& host;
  StepOutput& out;
  Layout layout;
  std::string dist;
  // Taken before anything changes, it decides whether Run stops and restarts the service and
  // whether RollBack restarts it.
  bool serviceWasRunning = false;
  // Tells RollBack whether installed files may already have been overwritten.
  bool copyingBegan = false;
  std::string copiesFolder;
};

void RefuseOpenWindowsAndTrays(Update& up) {
  std::vector<platform::ProcessInfo> processes;
  try {
    processes = up.host.Processes();
  } catch (const ZevaError&) {
    // A process table that cannot be read counts as no such process.
  }
  for (const platform::ProcessInfo& process : processes) {
    // A main-program process started with --service is the service itself and is allowed; one
    // whose command line is unknown counts as an open window.
    if (process.name == kMainProgram &&
        !(process.commandLine && MentionsServiceOption(*process.commandLine))) {
      throw ZevaError(
          "Yonetim ekranini tamamen kapatin. v1.3 icin R simgesi uzerinden Tamamen Cik secin. Sonra "
          "tekrar deneyin.");
    }
  }
  // This is a separate pass, so an open window is reported before any tray agent.
  for (const platform::ProcessInfo& process : processes) {
    if (process.name == kTrayProgram) {
      throw ZevaError(
          "Saat yanindaki mor Z simgesine sag tiklayip Tamamen Cik secin, sonra Update.sh yeniden "
          "calistirin.");
    }
  }
}

void KeepReplacedFiles(Update& up) {
  up.copiesFolder = Join(up.layout.programFolder, "OncekiSurum_" + LocalTimeStamp());
  // Two updates within the same second would share a folder name, and an existing folder is never
  // reused.
  if (up.host.PathExists(up.copiesFolder)) ThrowSystemError(winerr::kAlreadyExists, up.copiesFolder);
  up.host.CreateFolder(up.copiesFolder);
  for (const char* name : kProgramFiles) {
    const std::string installed = up.layout.Installed(name);
    // Files absent from the install get no copy, which PutEarlierFilesBack later reads as a file
    // to delete.
    if (up.host.IsFile(installed)) up.host.CopyFile(installed, Join(up.copiesFolder, name));
  }
}

void Run(Update& up) {
  platform::ServiceControl& services = platform::Env::Current().Services();
  if (up.serviceWasRunning) {
    up.out.Progress("Windows hizmeti durduruluyor...");
    StopServiceAndWait(kServiceStopSeconds);
  }
  up.out.Progress("Program dosyalari guncelleniyor...");
  // Set before the first copy, so even a failed first copy triggers the restore.
  up.copyingBegan = true;
  for (const char* name : kProgramFiles) up.host.CopyFile(Join(up.dist, name), up.layout.Installed(name));
  SetPublicFolderRules(up.host, up.layout, "Tepsi ozet klasoru ACL ayarlanamadi.",
                       "Tepsi ozet klasoru okunabilir hale getirilemedi.");
  SecureData(up.out);
  // The service is started again only when it ran before, while the autostart entry is rewritten
  // in every case.
  if (up.serviceWasRunning) services.Start(kServiceName);
  WriteTrayAutostart(up.host, up.layout);
  up.out.Progress("Guncelleme basarili.");
  up.out.Progress("Onceki surum kopyasi: " + up.copiesFolder);
  up.out.Progress("Gorevler, yedekler, gunlukler ve hizmet hesabi aynen korundu.");
}

// A file the earlier version lacked is removed; a file whose bytes already
// are the saved ones is left alone (it was never overwritten).
void PutEarlierFilesBack(Update& up) {
  // Run may already have started the service again, so it is stopped before files are put back.
  StopServiceAndWait(kServiceStopSeconds);
  for (const char* name : kProgramFiles) {
    const std::string saved = Join(up.copiesFolder, name);
    const std::string installed = up.layout.Installed(name);
    if (up.host.IsFile(saved)) {
      if (!SameContent(up.host, saved, installed)) up.host.CopyFile(saved, installed);
    } else if (up.host.PathExists(installed)) {
      up.host.DeleteFile(installed);
    }
  }
  up.out.Warning("Onceki uygulama dosyalari geri yuklendi.");
}

void RollBack(Update& up) {
  if (up.copyingBegan) {
    try {
      PutEarlierFilesBack(up);
    } catch (const ZevaError& error) {
      up.out.Warning(std::string("Otomatik geri yukleme basarisiz: ") + error.what());
      up.out.Warning("Onceki surum yedegi: " + up.copiesFolder);
    }
  }
  // A service that was not running before the update is left as it is.
  if (!up.serviceWasRunning) return;
  platform::ServiceControl& services = platform::Env::Current().Services();
  try {
    // Starts the service after PutEarlierFilesBack stopped it or when Run failed before its own
    // Start; a running service is left alone.
    if (services.Query(kServiceName) != platform::ServiceState::kRunning) services.Start(kServiceName);
  } catch (const ZevaError& error) {
    up.out.Warning(std::string("Hizmet baslatilamadi: ") + error.what());
  }
}

}  // namespace

void Update(const std::string& projectRoot, const Authorization& auth, StepOutput& out) {
  platform::MaintenanceHost& host = platform::CurrentMaintenanceHost();
  // The struct keyword is needed because the function Update hides the struct of the same name.
  struct Update up{host, out, Layout::Of(host), DistFolder(projectRoot), false, false, {}};

  RequireAuthorization(auth, "Yönetici doğrulaması iptal edildi.");
  if (!host.IsAdministrator()) throw ZevaError("Update.sh dosyasini Yonetici olarak calistirin.");
  if (!host.ServiceRegistered(kServiceName))
    throw ZevaError("Windows hizmeti kurulu degil. Ilk kurulum icin Install.sh kullanin.");
  if (!host.IsFolder(up.layout.programFolder))
    throw ZevaError("Program kurulum klasoru bulunamadi: " + up.layout.programFolder);
  // Every dist file is checked before anything changes, so a missing one stops the step with
  // nothing touched.
  for (const char* name : kProgramFiles) {
    if (!host.IsFile(Join(up.dist, name)))
      throw ZevaError(std::string("Eksik derleme dosyasi: ") + name + " - Once Build.sh calistirin.");
  }
  RefuseOpenWindowsAndTrays(up);
  up.serviceWasRunning =
      platform::Env::Current().Services().Query(kServiceName) == platform::ServiceState::kRunning;
  // This call is outside the try, so a failure while making the copies ends the step without
  // rollback, before any program file is replaced.
  KeepReplacedFiles(up);

  try {
    Run(up);
  } catch (const std::exception& error) {
    const std::string message = error.what();
    out.Warning("Guncelleme hatasi: " + message);
    RollBack(up);
    throw ZevaError("Guncelleme tamamlanamadi: " + message);
  }
}

}  // namespace zeva::maintenance
