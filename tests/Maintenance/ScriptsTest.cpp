// The command files in a release-like tree (the product tree with
// prebuilt/ZevaBakim), run as an operator would: without a terminal they
// never wait for a key; on a terminal the password dialog guards them.

#include <gtest/gtest.h>

#include <cstdlib>

#include "MaintenanceFixture.h"
#include "PtyDriver.h"

namespace zeva::maintenance::testing {
namespace {

constexpr const char* kTestPassword = "Test-Şifre-çğıİöşü 2.1.5";

struct ScriptResult {
  int exitCode = -1;
  std::string output;
};

// Standard input from /dev/null, no display: nothing can be asked.
ScriptResult RunScript(const Installation& in, const std::string& script) {
  const std::string log = in.root() + "/script.log";
  const std::string command = "cd '" + in.tree + "' && env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 sh '" +
                              script + "' </dev/null >'" + log + "' 2>&1";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(log)};
}

// The release tree: the command files, the maintenance program and the
// prebuilt programs, with dist/ still to be made.
void MakeReleaseTree(const Installation& in) {
  const std::string source = ZEVA_SOURCE_DIR;
  for (const char* file : {"Build.sh", "Install.sh", "Update.sh", "TepsiyiBaslat.sh",
                           "scripts/maintenance-program.sh", "scripts/Uninstall.sh",
                           "scripts/SecureData.sh", "scripts/AccessCheck.sh", "src/App.config",
                           "assets/ZevaBilgisayarLogo.png"}) {
    fs::create_directories(fs::path(in.tree + "/" + file).parent_path());
    fs::copy_file(source + "/" + file, in.tree + "/" + file, fs::copy_options::overwrite_existing);
  }
  fs::create_directories(in.tree + "/prebuilt/HyperV");
  for (const char* program : {"ZevaBilgisayarYedekleme", "ZevaBilgisayarYedeklemeCLI",
                              "ZevaBilgisayarYedeklemeTray", "HyperV/ZevaHyperV",
                              "HyperV/ZevaHyperVSchedule"})
    fs::copy_file(in.dist + "/" + program, in.tree + "/prebuilt/" + program);
  fs::copy_file(std::string(ZEVA_BIN_DIR) + "/ZevaBakim", in.tree + "/prebuilt/ZevaBakim");
  fs::remove_all(in.dist);
}

TEST(CommandFiles, BuildPlacesThePrebuiltProgramsAndTheStepsNeverWaitWithoutATerminal) {
  Installation in;
  MakeReleaseTree(in);

  ScriptResult build = RunScript(in, "Build.sh");
  EXPECT_EQ(build.exitCode, 0) << build.output;
  EXPECT_NE(build.output.find("Derleme tamamlandi. dist klasorunu kontrol edin."), std::string::npos)
      << build.output;
  EXPECT_TRUE(fs::is_regular_file(in.dist + "/HyperV/ZevaHyperVSchedule"));
  EXPECT_TRUE(fs::is_regular_file(in.dist + "/ZevaBilgisayarYedeklemeTray.config"));

  struct Case {
    const char* script;
    const char* closing;  // the command file's own line; empty for the scripts/ ones
  };
  const Case cases[] = {{"Install.sh", "Kurulum hatasi."},
                        {"Update.sh", "Guncelleme basarisiz. Ekrandaki hatayi kontrol edin."},
                        {"scripts/Uninstall.sh", ""},
                        {"scripts/AccessCheck.sh", ""}};
  for (const Case& c : cases) {
    ScriptResult result = RunScript(in, c.script);
    EXPECT_EQ(result.exitCode, 1) << c.script << "\n" << result.output;
    EXPECT_NE(result.output.find(c.closing), std::string::npos) << c.script << "\n" << result.output;
    EXPECT_EQ(result.output.find("Enter"), std::string::npos) << c.script << ": waited for a key";
  }
  EXPECT_FALSE(fs::exists(in.Installed("")));
  EXPECT_FALSE(fs::exists(in.System("etc")));

  ScriptResult tray = RunScript(in, "TepsiyiBaslat.sh");
  EXPECT_EQ(tray.exitCode, 1);
  EXPECT_EQ(tray.output,
            "Sistem tepsisi uygulamasi bulunamadi. Once Install.sh veya Update.sh calistirin.\n");

  ScriptResult secure = RunScript(in, "scripts/SecureData.sh");
  EXPECT_EQ(secure.exitCode, 0) << secure.output;
  EXPECT_EQ(secure.output, "Görev, kuyruk, kimlik bilgisi ve kayıt klasörleri korundu.\n");
}

// On a terminal the maintenance program asks for the administrator password
// and, given it, installs; uninstall asks again.
TEST(CommandFiles, TheMaintenanceProgramInstallsAfterThePasswordOnATerminal) {
  Installation in;
  MakeReleaseTree(in);
  ASSERT_EQ(RunScript(in, "Build.sh").exitCode, 0);

  auto run = [&](const std::vector<std::string>& command) {
    tools::PtyRequest request;
    request.command = command;
    request.environment = {"DISPLAY=", "WAYLAND_DISPLAY="};
    request.expect = "Yönetici şifresi: ";
    request.type = kTestPassword;
    return tools::RunInPty(request);
  };
  tools::PtyResult install = run({in.tree + "/prebuilt/ZevaBakim", "install", in.tree});
  EXPECT_EQ(install.exitCode, 0) << install.terminal;
  EXPECT_NE(install.terminal.find("[KURULUM] BASARILI, surum: 2.1.5.0"), std::string::npos)
      << install.terminal;
  EXPECT_EQ(in.ServiceState(), platform::ServiceState::kRunning);

  tools::PtyResult uninstall = run({in.tree + "/prebuilt/ZevaBakim", "uninstall"});
  EXPECT_EQ(uninstall.exitCode, 0) << uninstall.terminal;
  EXPECT_NE(uninstall.terminal.find("Hizmet kaldırıldı. Görevler ve yedek dosyaları korundu."),
            std::string::npos)
      << uninstall.terminal;
  EXPECT_NE(in.ServiceState(), platform::ServiceState::kRunning);
}

}  // namespace
}  // namespace zeva::maintenance::testing
