// The wizard's flow with scripted dialogs and steps, on the real file layer
// (the setup log under a ProgramData of the test).

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "Platform/TempFolder.h"
#include "Setup/SetupArchive.h"
#include "Setup/WizardFakes.h"
#include "VersionInfo/VersionSection.inc"  // this test program is the "installed" main program
#include "installer/WizardFlow.h"

namespace zeva::setup {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// The only text the verifier lambda in Run accepts. Any other typed password, including an empty
// one, counts as wrong.
constexpr const char* kRightPassword = "Doğru-Şifre";
// The log line written when both prebuilt Hyper-V programs pass the wizard's pre-check, as the
// copies of /bin/true made in SetUp do.
constexpr const char* kHyperVOk = "Hyper-V betik sözdizimi ön kontrolü başarılı.";

// Each test gets its own temp tree, holding a ProgramData for the setup log and a project folder.
// It also gets a scripted host, dialogs and steps, which record what the wizard did to them so the
// tests can compare.
class WizardFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ProgramData", base_.Host("ProgramData").c_str(), 1);
    // Only ProgramData itself is made here. The wizard creates its ZevaBilgisayarSetup subfolder
    // on its own, which is why placing a file at that name makes the log impossible to create.
    fs::create_directories(base_.Host("ProgramData"));
    // The project path handed to the wizard. The Hyper-V programs, the logo path in the welcome
    // entry and the arguments of the Build and Install calls are all checked relative to it.
    project_ = base_.Host("ZevaBilgisayarYedekleme_v2_1_5");
    fs::create_directories(project_ + "/prebuilt/HyperV");
    // /bin/true is a regular, executable ELF file, so each copy passes all four checks that
    // BadHyperVProgramStopsBeforeAnythingIsBuilt breaks one at a time.
    for (const char* name : {"ZevaHyperV", "ZevaHyperVSchedule"}) {
      fs::copy_file("/bin/true", project_ + "/prebuilt/HyperV/" + name);
    }
    steps_.programFolder = base_.Host("opt/ZevaBilgisayarYedekleme");
    steps_.mainProgram = host_.real.OwnExecutable();
    // One queued answer covers one pass through the prompt. A test that runs the wizard again
    // queues another before the second run.
    ui_.passwords.push_back(std::string(kRightPassword));
  }
  void TearDown() override { ::unsetenv("ProgramData"); }

  // A new context is built for every run from the fixture's current host, ui and steps, so
  // reassigning ui_ or steps_ between runs takes effect. The tests see exit code 0 for success or
  // a user cancel, 1 for errors and 5 when authorization ends.
  int Run() {
    WizardContext context{host_, ui_, steps_,
                          [](std::string_view typed) { return typed == kRightPassword; }, project_};
    return RunWizard(context);
  }

  std::string LogPath() const { return base_.Host("ProgramData/ZevaBilgisayarSetup/HyperV_Install.log"); }

  // The texts of the log's lines, after checking every line's form.
  std::vector<std::string> LogTexts() const {
    std::string log = ReadFile(LogPath());
    EXPECT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte-order mark";
    // Match positions are counted from the first byte after the mark. A second mark in the middle
    // of the file would break the line check, which is how the append test shows the mark appears
    // once only.
    log = log.substr(3);
    std::vector<std::string> texts;
    // Each line is a timestamp of the form YYYY-MM-DDTHH:MM:SS, one space, text without CR or LF,
    // then CRLF. Group 2 holds the text.
    static const std::regex line(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d) ([^\r\n]*)\r\n)");
    auto begin = std::sregex_iterator(log.begin(), log.end(), line);
    size_t consumed = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
      // sregex_iterator silently skips text that does not match. Comparing each match's position
      // with the bytes consumed so far therefore catches stray text between lines, and the check
      // after the loop catches trailing text or a last line without CRLF.
      EXPECT_EQ(static_cast<size_t>(it->position()), consumed) << "not a log line at " << consumed;
      consumed += static_cast<size_t>(it->length());
      texts.push_back((*it)[2]);
    }
    EXPECT_EQ(consumed, log.size()) << log;
    return texts;
  }

  // Builds the error box as ScriptedUi records it: the caption, "|", then the message. A CRLF
  // separates the message from a details line that names the log path.
  std::string ErrorBox(const std::string& message) const {
    return "Zeva Bilgisayar - Hata|Kurulum tamamlanamadı: " + message + "\r\nAyrıntılar: " + LogPath();
  }

  platform::testing::TempFolder base_;
  std::string project_;
  // Tests switch elevated off to simulate a non-root run and read errors for what the wizard wrote
  // to standard error. real.OwnExecutable supplies the installed main program.
  testing::ScriptedHost host_;
  testing::ScriptedUi ui_;
  testing::ScriptedSteps steps_;
};

TEST_F(WizardFlowTest, InstallsLogsEveryStepAndHandsOverTheAuthorization) {
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "Kurulum sihirbazı başladı.", kHyperVOk, "Build.ps1 başlıyor.",
                            "Derleniyor... ikinci satır", "Install.ps1 başlıyor.",
                            "Hizmet durduruldu.", "KURULUM BAŞARILI 2.1.5.0"}));
  // Each step runs once with the project path, Build before Install.
  EXPECT_EQ(steps_.calls, (std::vector<std::string>{"Build " + project_, "Install " + project_}));
  EXPECT_TRUE(steps_.handedOver);
  // The three boxes are the welcome entry (recorded as "welcome|" plus the logo path), the update
  // confirmation and the success box.
  ASSERT_EQ(ui_.shown.size(), 3u);
  EXPECT_EQ(ui_.shown[0], "welcome|" + project_ + "/assets/ZevaBilgisayarLogo.png");
  // rfind with position 0 is a prefix test, so only the start of the long confirmation text is
  // fixed.
  EXPECT_EQ(ui_.shown[1].rfind("Zeva Bilgisayar Yedekleme - Güncelleme Onayı|Kurulum, bu uygulamanın", 0), 0u);
  EXPECT_EQ(ui_.shown[2], "Zeva Bilgisayar|Kurulum tamamlandı. Ana programda Hyper-V Sürümü düğmesi "
                          "görünecek. İlk testte yalnızca test sanal makinesi kullanın.");
  // The busy window followed the steps.
  EXPECT_EQ(ui_.lines.front(), "Build.ps1 başlıyor.");
  // ui_.lines holds what the busy window showed. It starts at Build's first line and ends at
  // Install's last output, so the Hyper-V pre-check line and the success line go only to the log.
  EXPECT_EQ(ui_.lines.back(), "Hizmet durduruldu.");

  // A second run appends to the same log; the mark stays at the start only.
  ui_.passwords.push_back(std::string(kRightPassword));
  // Declining the confirmation logs a cancel, yet the run still exits with 0.
  ui_.confirm = false;
  EXPECT_EQ(Run(), 0);
  std::vector<std::string> texts = LogTexts();
  // 7 lines from the first run plus 2 from the second make 9. texts[7] being a fresh start line
  // shows the log was appended to, not rewritten.
  ASSERT_EQ(texts.size(), 9u);
  EXPECT_EQ(texts[7], "Kurulum sihirbazı başladı.");
  EXPECT_EQ(texts[8], "Kurulum iptal edildi.");
}

TEST_F(WizardFlowTest, WithoutRootTheErrorComesBeforeThePassword) {
  host_.elevated = false;
  EXPECT_EQ(Run(), 1);
  // No password dialog opened, so the root check comes before authorization.
  EXPECT_EQ(ui_.passwordDialogs, 0);
  const std::string message = "Setup.exe dosyasını yönetici olarak çalıştırın.";
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Kurulum sihirbazı başladı.",
                                                  "KURULUM HATASI: " + message}));
  EXPECT_EQ(ui_.shown, std::vector<std::string>{ErrorBox(message)});
  EXPECT_TRUE(steps_.calls.empty());
}

TEST_F(WizardFlowTest, CancelsEndWithoutChangesAndWithTheirCodes) {
  struct Case {
    bool cancelPassword, welcome, confirm;
    int exitCode;
    const char* line;
  };
  // Cancelling the password prompt exits with 5. Refusing the welcome or the confirmation exits
  // with 0. Each case logs its own line right after the start line.
  const Case cases[] = {
      {true, true, true, 5, "Yetki doğrulaması iptal edildi."},
      {false, false, true, 0, "Kullanıcı kurulumu iptal etti."},
      {false, true, false, 0, "Kurulum iptal edildi."},
  };
  for (const Case& c : cases) {
    // The log is removed and the ui reset so each case sees only its own run, answers and boxes.
    fs::remove(LogPath());
    ui_ = testing::ScriptedUi();
    // Leaving the password queue empty is how a case makes the prompt cancel.
    if (!c.cancelPassword) ui_.passwords.push_back(std::string(kRightPassword));
    ui_.welcome = c.welcome;
    ui_.confirm = c.confirm;
    EXPECT_EQ(Run(), c.exitCode) << c.line;
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Kurulum sihirbazı başladı.", c.line}));
    EXPECT_TRUE(steps_.calls.empty()) << c.line;
    for (const std::string& box : ui_.shown) {
      // The success text ("tamamlandı") and the error text ("tamamlanamadı") both contain this
      // prefix, so one search rules out both boxes.
      EXPECT_EQ(box.find("Kurulum tamamlan"), std::string::npos) << box;  // no success or error box
    }
  }
}

TEST_F(WizardFlowTest, FiveWrongPasswordsEndWithCodeFiveAndFourRetryBoxes) {
  ui_.passwords.clear();
  for (int i = 0; i < 5; ++i) ui_.passwords.push_back(std::string("yanlış"));
  EXPECT_EQ(Run(), 5);
  const std::string retry = "Yetkisiz giriş|Şifre hatalı. Tekrar deneyebilirsiniz.";
  // Only the first four failures show the retry box. The fifth shows the final box in its place.
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{retry, retry, retry, retry,
                                                 "Yetkisiz giriş|5 hatalı deneme. İşlem iptal edildi."}));
  // Five failures log the same line and return the same code 5 as a cancelled prompt.
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Kurulum sihirbazı başladı.",
                                                  "Yetki doğrulaması iptal edildi."}));

  // Four wrong, then the right one: the setup goes on.
  ui_ = testing::ScriptedUi();
  for (int i = 0; i < 4; ++i) ui_.passwords.push_back(std::string(""));
  ui_.passwords.push_back(std::string(kRightPassword));
  EXPECT_EQ(Run(), 0);
  // The right password on the fifth dialog is still accepted, so the limit is five attempts.
  EXPECT_EQ(ui_.passwordDialogs, 5);
}

TEST_F(WizardFlowTest, BadHyperVProgramStopsBeforeAnythingIsBuilt) {
  const std::string hyperV = project_ + "/prebuilt/HyperV/";
  struct Case {
    // Capture-less lambdas convert to this plain function pointer.
    void (*spoil)(const std::string& folder);
    const char* message;
  };
  const Case cases[] = {
      {[](const std::string& f) { fs::remove(f + "ZevaHyperVSchedule"); },
       "Hyper-V betik sözdizimi hatası: ZevaHyperVSchedule | dosya bulunamadı"},
      {[](const std::string& f) {
         // Removes every execute bit and keeps the file a regular ELF file, so only the permission
         // check fails.
         fs::permissions(f + "ZevaHyperV", fs::perms::owner_read | fs::perms::owner_write);
       },
       "Hyper-V betik sözdizimi hatası: ZevaHyperV | çalıştırma izni yok"},
      {[](const std::string& f) { testing::WriteFile(f + "ZevaHyperV", "#!/bin/sh\nexit 0\n"); },
       "Hyper-V betik sözdizimi hatası: ZevaHyperV | çalıştırılabilir bir ELF programı değil"},
      {[](const std::string& f) {
         fs::remove(f + "ZevaHyperV");
         fs::create_directory(f + "ZevaHyperV");
       },
       "Hyper-V betik sözdizimi hatası: ZevaHyperV | normal bir dosya değil"},
  };
  for (const Case& c : cases) {
    // Each case rebuilds a sound pair of programs first, because the previous case spoiled one.
    fs::remove_all(hyperV);
    fs::create_directories(hyperV);
    for (const char* name : {"ZevaHyperV", "ZevaHyperVSchedule"}) fs::copy_file("/bin/true", hyperV + name);
    c.spoil(hyperV);
    fs::remove(LogPath());
    ui_ = testing::ScriptedUi();
    ui_.passwords.push_back(std::string(kRightPassword));
    // Exit code 1 with no step calls shows the pre-check runs before Build.
    EXPECT_EQ(Run(), 1) << c.message;
    EXPECT_TRUE(steps_.calls.empty()) << c.message;
    std::vector<std::string> texts = LogTexts();
    EXPECT_EQ(texts.back(), std::string("KURULUM HATASI: ") + c.message);
    EXPECT_EQ(ui_.shown.back(), ErrorBox(c.message));
  }
}

TEST_F(WizardFlowTest, StepsAndFinalChecksReportTheirErrors) {
  struct Case {
    void (*arrange)(testing::ScriptedSteps& steps);
    std::vector<std::string> calls;
    const char* message;
  };
  // calls names the steps reached before the failure. Only its length is compared. A missing main
  // program stops the run after Build, and the other cases fail after Install.
  const Case cases[] = {
      {[](testing::ScriptedSteps& s) { s.buildMakesMain = false; }, {"Build"},
       "GUI EXE derlemesi tamamlanmadı."},
      {[](testing::ScriptedSteps& s) { s.installFails = "Aktif yedekleme sürüyor."; },
       {"Build", "Install"}, "Aktif yedekleme sürüyor."},
      {[](testing::ScriptedSteps& s) { s.installHyperV = false; }, {"Build", "Install"},
       "Kurulum sonrası uygulama/Hyper-V dosyaları bulunamadı."},
      {[](testing::ScriptedSteps& s) { s.mainProgram = "/bin/true"; }, {"Build", "Install"},
       "Kurulu EXE sürümü beklenmiyor: "},
  };
  for (const Case& c : cases) {
    // The dist output, the installed folder, the log and the steps are all reset, so one case's
    // arrangement never carries into the next.
    fs::remove_all(project_ + "/dist");
    fs::remove_all(steps_.programFolder);
    fs::remove(LogPath());
    steps_ = testing::ScriptedSteps();
    steps_.programFolder = base_.Host("opt/ZevaBilgisayarYedekleme");
    steps_.mainProgram = host_.real.OwnExecutable();
    c.arrange(steps_);
    ui_ = testing::ScriptedUi();
    ui_.passwords.push_back(std::string(kRightPassword));
    EXPECT_EQ(Run(), 1) << c.message;
    ASSERT_EQ(steps_.calls.size(), c.calls.size()) << c.message;
    EXPECT_EQ(LogTexts().back(), std::string("KURULUM HATASI: ") + c.message);
    EXPECT_EQ(ui_.shown.back(), ErrorBox(c.message));
  }
}

TEST_F(WizardFlowTest, LogThatCannotBeMadeEndsAtOnceOnStandardError) {
  // A plain file sits where the log folder must be created, so the log cannot be prepared.
  testing::WriteFile(base_.Host("ProgramData/ZevaBilgisayarSetup"), "bir dosya, klasör değil");
  EXPECT_EQ(Run(), 1);
  // The wizard stops before any prompt or box and reports on standard error only.
  EXPECT_EQ(ui_.passwordDialogs, 0);
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_EQ(host_.errors.rfind("Kurulum günlüğü hazırlanamadı: ", 0), 0u) << host_.errors;

  // Without root and without a log, the root error still reaches standard error as a line of its
  // own.
  host_.elevated = false;
  host_.errors.clear();
  EXPECT_EQ(Run(), 1);
  EXPECT_NE(host_.errors.find("\nSetup.exe dosyasını yönetici olarak çalıştırın.\n"), std::string::npos)
      << host_.errors;
}

TEST(WizardArgumentsTest, ProjectPathIsTakenWhole) {
  // The option name matches in any letter case, and its value is taken as one argument even when
  // it contains spaces. A missing or empty value gives no path.
  EXPECT_EQ(ProjectPathArgument({"-ProjectPath", "/tmp/a b/Zeva"}).value_or(""), "/tmp/a b/Zeva");
  EXPECT_EQ(ProjectPathArgument({"-projectpath", "/x"}).value_or(""), "/x");
  EXPECT_FALSE(ProjectPathArgument({"-ProjectPath"}).has_value());
  EXPECT_FALSE(ProjectPathArgument({"-ProjectPath", ""}).has_value());
  EXPECT_FALSE(ProjectPathArgument({}).has_value());
}

}  // namespace
}  // namespace zeva::setup
