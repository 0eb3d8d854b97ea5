// The install step end to end on this machine: real files, real processes
// and the real pid-file service, in a throw-away installation.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Maintenance/Steps.h"
#include "MaintenanceFixture.h"

namespace zeva::maintenance::testing {
namespace {

// Tests of the install step against a temporary installation: program files, modes, system
// registrations, data folders and the pid-file service. A reinstall must close only the installed
// tray agent, stop the service, move the earlier files to an OldVersion_ copies folder and restart
// the service. A failure after copying has begun must put the earlier files back, while refusals
// during preparation must leave nothing behind. CopiesFolders returns the sorted paths of these
// copies folders, or none when the setup folder is missing; ModeOf reads permission bits;
// WriteProgress fakes backup progress records.
std::vector<std::string> CopiesFolders(const Installation& in) {
  std::vector<std::string> found;
  const std::string setup = in.Data("ZevaBilgisayarSetup");
  if (!fs::exists(setup)) return found;
  for (const auto& entry : fs::directory_iterator(setup)) found.push_back(entry.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

mode_t ModeOf(const std::string& path) {
  // lstat reads a link's own mode instead of its target's; the zeroed struct gives 0 if the call
  // fails.
  struct stat info {};
  ::lstat(path.c_str(), &info);
  // Keeps the permission bits together with setuid, setgid and sticky.
  return info.st_mode & 07777;
}

TEST(InstallStep, FirstInstallLaysOutProgramsRegistrationsAndStartsTheService) {
  Installation in;
  // As Setup unpacks them: owner-only modes.
  ::chmod((in.dist + "/ZevaBilgisayarYedeklemeTray.config").c_str(), 0600);
  ::chmod((in.dist + "/ZevaBilgisayarYedeklemeTray").c_str(), 0700);
  RecordingOutput out;
  in.InstallOrFail(out);

  for (const char* name : {"ZevaBilgisayarYedekleme", "ZevaBilgisayarYedeklemeCLI",
                           "ZevaBilgisayarYedekleme.config", "ZevaBilgisayarYedeklemeCLI.config",
                           "ZevaBilgisayarLogo.png", "ZevaBilgisayarYedeklemeTray",
                           "ZevaBilgisayarYedeklemeTray.config", "HyperV/ZevaHyperV",
                           "HyperV/ZevaHyperVSchedule"})
    EXPECT_EQ(Slurp(in.Installed(name)), Slurp(in.dist + "/" + name)) << name;
  // The installed main program gets 0755 whatever mode it had in dist.
  EXPECT_EQ(ModeOf(in.Installed("ZevaBilgisayarYedekleme")), 0755u);
  // The tray runs as the signed-in user: its files are readable by everyone.
  EXPECT_EQ(ModeOf(in.Installed("ZevaBilgisayarYedeklemeTray")), 0755u);
  EXPECT_EQ(ModeOf(in.Installed("ZevaBilgisayarYedeklemeTray.config")), 0644u);

  const std::string unit = Slurp(in.System("etc/systemd/system/ZevaBilgisayarYedekleme.service"));
  EXPECT_NE(unit.find("ExecStart=" + in.Installed("ZevaBilgisayarYedekleme") + " --service"),
            std::string::npos);
  // The unit's install-folder placeholder must be fully replaced.
  EXPECT_EQ(unit.find("@ZEVA_INSTALL_DIR@"), std::string::npos);
  EXPECT_NE(Slurp(in.System("usr/share/polkit-1/actions/tr.com.zevabilgisayar.yedekleme.policy"))
                .find(in.Installed("ZevaBilgisayarYedekleme") + "</annotate>"),
            std::string::npos);
  EXPECT_NE(Slurp(in.System("etc/xdg/autostart/ZevaBilgisayarYedeklemeTray.desktop"))
                .find("Exec=\"" + in.Installed("ZevaBilgisayarYedeklemeTray") + "\"\n"),
            std::string::npos);
  EXPECT_NE(Slurp(in.System("usr/share/applications/ZevaBilgisayarYedekleme.desktop"))
                .find("Comment=Zeva Bilgisayar Yedekleme - Hyper-V Sürümü\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(in.System("usr/share/pixmaps/ZevaBilgisayarYedekleme.png")));

  for (const char* folder : {"", "/Logs", "/Requests", "/Secrets"})
    EXPECT_EQ(ModeOf(in.Data("ZevaBilgisayarYedekleme") + folder) & 0007, 0u) << folder;
  EXPECT_EQ(ModeOf(in.Data("ZevaBilgisayarYedeklemeTrayStatusV2")), 0755u);

  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kRunning);
  // A first install replaces nothing, so no copies folder appears.
  EXPECT_TRUE(CopiesFolders(in).empty()) << "nothing was replaced";
  EXPECT_TRUE(out.Has("[KURULUM] Uygulama ve sistem tepsisi islemleri kontrol ediliyor.")) << out.All();
  EXPECT_TRUE(out.Has("Görev, kuyruk, kimlik bilgisi ve kayıt klasörleri korundu."));
  // The final line is the success line with the version.
  EXPECT_EQ(out.lines.back(), "[KURULUM] BASARILI, surum: 2.1.5.0");
}

// Run twice: the second run closes the installed tray agent (and no
// same-named program elsewhere), stops the service, keeps the first run's
// files in a new copies folder and starts the service again.
TEST(InstallStep, ReinstallKeepsTheFirstFilesAndClosesOnlyOurTray) {
  Installation in;
  RecordingOutput first;
  in.InstallOrFail(first);
  const int firstServicePid = in.host.ServiceProcessId("ZevaBilgisayarYedekleme");
  ASSERT_GT(firstServicePid, 0);

  // An administrator's change to the registered service stays.
  const std::string unit = in.System("etc/systemd/system/ZevaBilgisayarYedekleme.service");
  // The appended line stands for a local change that the reinstall must keep.
  WriteText(unit, Slurp(unit) + "# yerel ayar\n");
  const std::string configuredUnit = Slurp(unit);
  // A new dist config lets the test tell the first install's copy, which the copies folder keeps,
  // from the new one.
  WriteText(in.dist + "/ZevaBilgisayarYedeklemeTray.config", "LongPaths=Enabled\n# ikinci\n");
  Process tray(in.Installed("ZevaBilgisayarYedeklemeTray"), {"600"});
  fs::create_directories(in.root() + "/baska");
  // A program with the same file name in another folder must not be closed.
  fs::copy_file(SleepProgram(), in.root() + "/baska/ZevaBilgisayarYedeklemeTray");
  Process elsewhere(in.root() + "/baska/ZevaBilgisayarYedeklemeTray", {"600"});

  RecordingOutput second;
  in.InstallOrFail(second);

  EXPECT_TRUE(second.Has("[KURULUM] Arayuz/tepsi islemi kapatiliyor: PID " + std::to_string(tray.pid())))
      << second.All();
  EXPECT_TRUE(second.Has("[KURULUM] Windows hizmeti durduruluyor."));
  EXPECT_TRUE(second.Has("[KURULUM] Program dosyalarinin kilidi kalkti."));
  EXPECT_TRUE(tray.Ended());
  EXPECT_FALSE(elsewhere.Ended());

  std::vector<std::string> copies = CopiesFolders(in);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(fs::path(copies[0]).filename().string().rfind("OldVersion_", 0), 0u);
  EXPECT_TRUE(second.Has("[KURULUM] Onceki surum dosyalari yedeklendi: " + copies[0]));
  EXPECT_EQ(Slurp(copies[0] + "/ZevaBilgisayarYedeklemeTray.config"), "LongPaths=Enabled\n");
  EXPECT_TRUE(fs::is_regular_file(copies[0] + "/HyperV/ZevaHyperVSchedule"));
  EXPECT_EQ(Slurp(in.Installed("ZevaBilgisayarYedeklemeTray.config")), "LongPaths=Enabled\n# ikinci\n");

  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kRunning);
  // A new pid shows the service was stopped and started again.
  EXPECT_NE(in.host.ServiceProcessId("ZevaBilgisayarYedekleme"), firstServicePid);
  EXPECT_FALSE(second.Has("[KURULUM] Arayuz/tepsi islemi kapatiliyor: PID " +
                          std::to_string(firstServicePid)))
      << "the service ends through its stop, never by termination";
  // The administrator's unit change is kept byte for byte.
  EXPECT_EQ(Slurp(unit), configuredUnit);
}

// /proc names a program by its path with links resolved: a program folder
// reached through a link still finds the tray agent to close.
TEST(InstallStep, ProgramFolderBehindALinkStillClosesTheTray) {
  Installation in;
  // ProgramFiles is reached through a link, so the install folder's path differs from the resolved
  // path /proc shows.
  fs::create_symlink(in.root() + "/ProgramFiles", in.root() + "/pf-baglanti");
  // Sets ProgramFiles to the link path until the end of the test.
  ScopedEnvironment programFiles("ProgramFiles", in.root() + "/pf-baglanti");
  RecordingOutput first;
  in.InstallOrFail(first);
  Process tray(in.Installed("ZevaBilgisayarYedeklemeTray"), {"600"});
  RecordingOutput second;
  in.InstallOrFail(second);
  EXPECT_TRUE(second.Has("[KURULUM] Arayuz/tepsi islemi kapatiliyor: PID " + std::to_string(tray.pid())))
      << second.All();
  EXPECT_TRUE(tray.Ended());
}

// A launcher that cannot be written costs only a line.
TEST(InstallStep, AShortcutThatCannotBeMadeDoesNotFailTheInstallation) {
  Installation in;
  // A file in place of the applications folder makes the launcher write fail.
  WriteText(in.System("usr/share/applications"), "bir dosya, klasör değil");
  RecordingOutput out;
  in.InstallOrFail(out);
  EXPECT_TRUE(out.HasStarting("[KURULUM] Kisayol olusturulamadi: ")) << out.All();
  EXPECT_EQ(out.lines.back(), "[KURULUM] BASARILI, surum: 2.1.5.0");
  // The warning does not stop the service registration or its start.
  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kRunning);
}

// A console command running from the program folder keeps its program busy:
// the copy fails after the main program was already replaced, the earlier
// files are put back and the service runs again.
TEST(InstallStep, FailureAfterCopyingBeganPutsTheEarlierFilesBack) {
  Installation in;
  RecordingOutput first;
  in.InstallOrFail(first);
  const std::string earlierMain = Slurp(in.Installed("ZevaBilgisayarYedekleme"));

  // Appending makes the new main program differ from the installed one, so a later restore is
  // visible.
  std::ofstream(in.dist + "/ZevaBilgisayarYedekleme", std::ios::app | std::ios::binary) << "yeni";
  // A running console program keeps its file busy, so the copy fails partway through.
  Process console(in.Installed("ZevaBilgisayarYedeklemeCLI"), {"600"});

  RecordingOutput second;
  try {
    Install(in.tree, Authorization::HandedOver(), second);
    FAIL() << "the busy console program did not stop the installation";
  } catch (const ZevaError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Kurulum basarisiz: ", 0), 0u) << error.what();
  }
  EXPECT_TRUE(second.HasStarting("[KURULUM] HATA: ")) << second.All();
  EXPECT_TRUE(second.Has("[KURULUM] Onceki dosyalar geri yuklendi.")) << second.All();
  // The main program, already replaced before the failure, holds the first install's bytes again.
  EXPECT_EQ(Slurp(in.Installed("ZevaBilgisayarYedekleme")), earlierMain);
  EXPECT_FALSE(console.Ended()) << "a console command is never closed";
  // After the rollback the service is started again.
  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kRunning);
}

void WriteProgress(const Installation& in, const std::string& name, bool running, int secondsAgo) {
  platform::Env& env = platform::Env::Current();
  // Backdates the record by secondsAgo, converted to ticks.
  const Ticks updated = env.Time().UtcNow() - secondsAgo * kTicksPerSecond;
  // The JobId is the first 32 characters of the name, the part before .xml in the tests below.
  WriteText(in.Data("ZevaBilgisayarYedekleme/Progress/" + name),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ProgressInfo><JobId>" + name.substr(0, 32) +
                "</JobId><UpdatedUtc>" + FormatIsoUtc(updated) + "</UpdatedUtc><Running>" +
                (running ? "true" : "false") + "</Running></ProgressInfo>\n");
}

// A running record written 90 seconds ago blocks before any process is
// closed; three minutes old (a service that died in a backup) it does not.
TEST(InstallStep, ActiveBackupGuardBlocksOnlyARecentRunningRecord) {
  Installation in;
  fs::create_directories(in.Installed(""));
  // A sleeping program under the tray's installed name lets the test see whether the guard acts
  // before any process is closed.
  fs::copy_file(SleepProgram(), in.Installed("ZevaBilgisayarYedeklemeTray"));
  Process tray(in.Installed("ZevaBilgisayarYedeklemeTray"), {"600"});
  WriteProgress(in, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.xml", true, 90);
  // A record that is not running does not block, however recent.
  WriteProgress(in, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.xml", false, 5);
  // A truncated record must not block the install either, since the second install below passes
  // with it present.
  WriteText(in.Data("ZevaBilgisayarYedekleme/Progress/bozuk.xml"), "<ProgressInfo><Running>tr");

  RecordingOutput blocked;
  try {
    Install(in.tree, Authorization::HandedOver(), blocked);
    FAIL() << "a backup running 90 s ago did not block";
  } catch (const ZevaError& error) {
    EXPECT_STREQ(error.what(),
                 "Kurulum basarisiz: Devam eden yedekleme bulundu. Yedekleme bitince kurulumu "
                 "yeniden calistirin; etkin isi zorla durdurmayin.");
  }
  EXPECT_FALSE(tray.Ended());
  // The guard refused before anything was copied.
  EXPECT_FALSE(fs::exists(in.Installed("ZevaBilgisayarYedekleme")));

  // The same running record, now 180 seconds old, is treated as stale.
  WriteProgress(in, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.xml", true, 180);
  RecordingOutput passed;
  in.InstallOrFail(passed);
  // Once the guard passes, the tray is closed as usual.
  EXPECT_TRUE(tray.Ended());
}

TEST(InstallStep, PreparationRefusalsChangeNothing) {
  struct Case {
    const char* removed;  // from dist
    bool administrator;
    bool handedOver;
    const char* message;
  };
  // Two authorization refusals, then four missing dist files, each with the message it must raise.
  const Case cases[] = {
      {nullptr, true, false, "Yonetici dogrulamasi iptal edildi."},
      {nullptr, false, true, "Kurulum icin Windows yonetici yetkisi gerekli."},
      {"ZevaBilgisayarYedekleme.config", true, true, "Derleme dosyasi eksik: ZevaBilgisayarYedekleme.config"},
      {"ZevaBilgisayarYedeklemeTray", true, true, "Derleme dosyasi eksik: ZevaBilgisayarYedeklemeTray"},
      {"HyperV/ZevaHyperVSchedule", true, true, "Hyper-V zamanlayıcı modülü eksik."},
      {"HyperV/ZevaHyperV", true, true, "Hyper-V modulu eksik."},
  };
  for (const Case& c : cases) {
    Installation in;
    if (c.removed) fs::remove(in.dist + "/" + c.removed);
    in.host.administrator = c.administrator;
    Authorization auth;
    auth.handedOver = c.handedOver;
    // The password prompt always declines.
    auth.askPassword = [] { return false; };
    RecordingOutput out;
    try {
      Install(in.tree, auth, out);
      ADD_FAILURE() << "installed despite " << c.message;
    } catch (const ZevaError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // A refusal prints nothing and leaves neither the program folder nor any system file.
    EXPECT_TRUE(out.lines.empty()) << out.All();
    EXPECT_FALSE(fs::exists(in.Installed("")));
    EXPECT_FALSE(fs::exists(in.System("etc")));
  }
}

}  // namespace
}  // namespace zeva::maintenance::testing
