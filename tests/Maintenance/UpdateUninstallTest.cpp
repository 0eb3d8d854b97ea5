// The update and uninstall steps end to end in a throw-away installation.

#include <gtest/gtest.h>

#include "Maintenance/Steps.h"
#include "MaintenanceFixture.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::maintenance::testing {
namespace {

// The refusal expected while a program window is open; RefusalOf returns the error text, so this
// is compared as a whole string and must change with the message in the update step.
constexpr const char* kWindowRefusal =
    "Yonetim ekranini tamamen kapatin. v1.3 icin R simgesi uzerinden Tamamen Cik secin. Sonra "
    "tekrar deneyin.";
// The refusal expected while the tray program runs, compared whole like the one above.
constexpr const char* kTrayRefusal =
    "Saat yanindaki mor Z simgesine sag tiklayip Tamamen Cik secin, sonra Update.sh yeniden "
    "calistirin.";

// Lists the entries of the installed folder whose name starts with "OncekiSurum_"; rfind at
// position 0 can only match at the start, so it acts as a prefix test. A successful update is
// expected to leave one such entry.
std::vector<std::string> UpdateCopies(const Installation& in) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(in.Installed("")))
    if (entry.path().filename().string().rfind("OncekiSurum_", 0) == 0) found.push_back(entry.path());
  return found;
}

// Runs one update and returns the text of the ZevaError it throws, or "(no refusal)" when it
// returns normally, so a missing refusal shows up as a readable string mismatch.
std::string RefusalOf(Installation& in) {
  RecordingOutput out;
  try {
    Update(in.tree, Authorization::HandedOver(), out);
  } catch (const ZevaError& error) {
    return error.what();
  }
  return "(no refusal)";
}

// A full update of a running installation: the changed config in dist must replace the installed
// one while the copy folder keeps the old text.
TEST(UpdateStep, ReplacesTheSevenFilesKeepsCopiesAndRunsTheServiceAgain) {
  Installation in;
  RecordingOutput installed;
  in.InstallOrFail(installed);
  WriteText(in.dist + "/ZevaBilgisayarYedeklemeCLI.config", "LongPaths=Enabled\n# yeni\n");
  // Captured before the update; a different id afterwards shows the service was stopped and
  // started again, not just left running.
  const int servicePid = in.host.ServiceProcessId("ZevaBilgisayarYedekleme");

  RecordingOutput out;
  Update(in.tree, Authorization::HandedOver(), out);

  std::vector<std::string> copies = UpdateCopies(in);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(Slurp(copies[0] + "/ZevaBilgisayarYedeklemeCLI.config"), "LongPaths=Enabled\n");
  EXPECT_EQ(Slurp(in.Installed("ZevaBilgisayarYedeklemeCLI.config")), "LongPaths=Enabled\n# yeni\n");
  const std::vector<std::string> expected = {
      "Windows hizmeti durduruluyor...",
      "Program dosyalari guncelleniyor...",
      "Görev, kuyruk, kimlik bilgisi ve kayıt klasörleri korundu.",
      "Guncelleme basarili.",
      "Onceki surum kopyasi: " + copies[0],
      "Gorevler, yedekler, gunlukler ve hizmet hesabi aynen korundu."};
  // Compared line for line, with the copy folder path on the fifth line.
  EXPECT_EQ(out.lines, expected);
  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kRunning);
  EXPECT_NE(in.host.ServiceProcessId("ZevaBilgisayarYedekleme"), servicePid);
}

// Each refusal comes before anything is copied: no copies folder is made.
TEST(UpdateStep, RefusesOpenWindowsTraysMissingFilesAndAMissingService) {
  Installation in;
  // Checked before installing: with no service the refusal is the missing-service one.
  EXPECT_EQ(RefusalOf(in), "Windows hizmeti kurulu degil. Ilk kurulum icin Install.sh kullanin.");
  RecordingOutput installed;
  in.InstallOrFail(installed);

  // Copies of a sleeping program under the product's program names in an unrelated folder, so the
  // check has to look at the command line, not at the name or folder.
  fs::create_directories(in.root() + "/baska");
  fs::copy_file(SleepProgram(), in.root() + "/baska/ZevaBilgisayarYedekleme");
  fs::copy_file(SleepProgram(), in.root() + "/baska/ZevaBilgisayarYedeklemeTray");
  {
    // A window started from any folder, even one named like the service's
    // program, blocks unless its command line carries --service.
    Process window(in.root() + "/baska/ZevaBilgisayarYedekleme", {"600"});
    EXPECT_EQ(RefusalOf(in), kWindowRefusal);
  }
  {
    // Each process lives in its own block; the check after this block expects neither the window
    // nor the tray refusal, so it relies on the process being gone once its block ends.
    Process tray(in.root() + "/baska/ZevaBilgisayarYedeklemeTray", {"600"});
    EXPECT_EQ(RefusalOf(in), kTrayRefusal);
  }
  // Removing one build file from dist brings the missing-file refusal.
  fs::remove(in.dist + "/ZevaBilgisayarLogo.png");
  EXPECT_EQ(RefusalOf(in),
            "Eksik derleme dosyasi: ZevaBilgisayarLogo.png - Once Build.sh calistirin.");
  // No refusal may leave a copy folder behind or stop the running service.
  EXPECT_TRUE(UpdateCopies(in).empty());
  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kRunning);
}

// An environment whose clock stands still: two updates within one second.
class StoppedClockEnv : public platform::Env {
 public:
  // Everything but the clock and time zone is forwarded to the default environment, so files,
  // services and processes stay real.
  platform::FileSystem& Files() override { return real_.Files(); }
  platform::Clock& Time() override { return clock; }
  platform::TimeZone& Zone() override { return zone; }
  platform::NamedObjects& Objects() override { return real_.Objects(); }
  platform::Console& Terminal() override { return real_.Terminal(); }
  platform::Folders& Dirs() override { return real_.Dirs(); }
  platform::SnapshotProvider& Snapshots() override { return real_.Snapshots(); }
  platform::ServiceControl& Services() override { return real_.Services(); }

  // Public fakes left untouched here, so every reading of the time gives the same instant.
  platform::fake::FakeClock clock;
  platform::fake::FakeTimeZone zone;

 private:
  // Bound when the object is built; the scope opened in the test does not change what this
  // reference points to.
  platform::Env& real_ = platform::Env::Default();
};

TEST(UpdateStep, SecondUpdateInTheSameSecondChangesNothing) {
  Installation in;
  RecordingOutput installed;
  in.InstallOrFail(installed);
  // Stopped through the environment that is current before the scope below replaces it.
  platform::Env::Current().Services().Stop("ZevaBilgisayarYedekleme");
  StoppedClockEnv env;
  platform::Env::Scope scope(env);

  RecordingOutput first;
  Update(in.tree, Authorization::HandedOver(), first);
  ASSERT_EQ(UpdateCopies(in).size(), 1u);
  // A service that was already stopped is neither stopped again nor started after the update.
  EXPECT_FALSE(first.Has("Windows hizmeti durduruluyor...")) << "a stopped service stays stopped";

  // A changed dist file gives the second update something to copy.
  WriteText(in.dist + "/ZevaBilgisayarYedekleme.config", "ikinci\n");
  RecordingOutput second;
  // At the same instant the second update must fail before printing anything, leaving the
  // installed config, the single copy and the stopped service as they were.
  EXPECT_THROW(Update(in.tree, Authorization::HandedOver(), second), ZevaError);
  EXPECT_TRUE(second.lines.empty()) << second.All();
  EXPECT_EQ(Slurp(in.Installed("ZevaBilgisayarYedekleme.config")), "LongPaths=Enabled\n");
  EXPECT_EQ(UpdateCopies(in).size(), 1u);
  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kStopped);
}

// A console command keeps its program busy: the copy fails, the earlier
// files come back, and the service runs again.
TEST(UpdateStep, FailedCopyIsRolledBackAndTheServiceRunsAgain) {
  Installation in;
  RecordingOutput installed;
  in.InstallOrFail(installed);
  const std::string earlierMain = Slurp(in.Installed("ZevaBilgisayarYedekleme"));
  // Appending to the dist main program makes it differ from the installed one, so the update must
  // replace it.
  std::ofstream(in.dist + "/ZevaBilgisayarYedekleme", std::ios::app | std::ios::binary) << "yeni";
  // The console program started from the installed folder stays open during the update; the test
  // expects this to make the copy fail.
  Process console(in.Installed("ZevaBilgisayarYedeklemeCLI"), {"600"});

  RecordingOutput out;
  try {
    Update(in.tree, Authorization::HandedOver(), out);
    FAIL() << "the busy console program did not stop the update";
  } catch (const ZevaError& error) {
    // Only the prefix is fixed; the rest of the message carries the underlying error.
    EXPECT_EQ(std::string(error.what()).rfind("Guncelleme tamamlanamadi: ", 0), 0u) << error.what();
  }
  EXPECT_TRUE(out.HasStarting("! Guncelleme hatasi: ")) << out.All();
  EXPECT_TRUE(out.Has("! Onceki uygulama dosyalari geri yuklendi.")) << out.All();
  // The rollback must restore the installed main program byte for byte and start the service
  // again.
  EXPECT_EQ(Slurp(in.Installed("ZevaBilgisayarYedekleme")), earlierMain);
  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kRunning);
}

// Uninstall removes only the service unit and the tray autostart entry; programs, the menu entry
// and data stay, and a second run reports that no service is installed.
TEST(UninstallStep, RemovesServiceAndAutostartOnlyAndSaysSoTheSecondTime) {
  Installation in;
  RecordingOutput installed;
  in.InstallOrFail(installed);
  // A job file written before uninstalling must come through unchanged.
  WriteText(in.Data("ZevaBilgisayarYedekleme/jobs.xml"), "<JobList />");

  RecordingOutput first;
  Uninstall(Authorization::HandedOver(), first);
  const std::vector<std::string> expectedFirst = {
      "Hizmet kaldırıldı. Görevler ve yedek dosyaları korundu.",
      "Sistem tepsisi otomatik baslangic kaydi kaldirildi.",
      "Acik bir mor Z simgesi varsa Tamamen Cik secenegini kullanin."};
  EXPECT_EQ(first.lines, expectedFirst);
  // Only "not running" is required; the exact state after removal is left open.
  EXPECT_NE(in.ServiceState(), platform::ServiceState::kRunning);
  EXPECT_FALSE(fs::exists(in.System("etc/systemd/system/ZevaBilgisayarYedekleme.service")));
  EXPECT_FALSE(fs::exists(in.System("etc/xdg/autostart/ZevaBilgisayarYedeklemeTray.desktop")));
  // The application menu entry is kept, unlike the autostart entry.
  EXPECT_TRUE(fs::exists(in.System("usr/share/applications/ZevaBilgisayarYedekleme.desktop")));
  EXPECT_TRUE(fs::exists(in.Installed("ZevaBilgisayarYedekleme")));
  EXPECT_EQ(Slurp(in.Data("ZevaBilgisayarYedekleme/jobs.xml")), "<JobList />");

  RecordingOutput second;
  Uninstall(Authorization::HandedOver(), second);
  const std::vector<std::string> expectedSecond = {
      "Hizmet kurulu değil.", "Acik bir mor Z simgesi varsa Tamamen Cik secenegini kullanin."};
  EXPECT_EQ(second.lines, expectedSecond);

  Authorization refused;
  // A password prompt that returns false must make Uninstall throw the cancellation error instead
  // of acting.
  refused.askPassword = [] { return false; };
  RecordingOutput third;
  try {
    Uninstall(refused, third);
    ADD_FAILURE() << "uninstalled without the password";
  } catch (const ZevaError& error) {
    EXPECT_STREQ(error.what(), "Yönetici doğrulaması iptal edildi.");
  }
}

}  // namespace
}  // namespace zeva::maintenance::testing
