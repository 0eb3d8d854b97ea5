// The window mode of the program entry with a recording window toolkit:
// elevation, one window per session, the login and the tray flag.

#include <gtest/gtest.h>

#include "Gui/GuiTestData.h"
#include "Platform/fake/FakeDesktop.h"
#include "Program/Program.h"
#include "TrayWindowSignal/TrayWindowSignal.h"

namespace zeva {
namespace {

using Args = std::vector<std::string>;

// Each call is recorded as a string in calls, in order, so tests can compare the exact sequence.
// The fake desktop's elevated, exitCode and failWith fields steer the elevation path.
class FakeToolkit : public Program::WindowToolkit {
 public:
  platform::fake::FakeDesktop desktop;
  // Returned by RequireLogin; false makes Main end with kAccessRefused after "start" and "login".
  bool loginAnswer = true;
  std::vector<std::string> calls;
  // Runs inside RunMainForm, so a test can inspect state, such as the session mutex, while the
  // main window would be up.
  std::function<void()> whileRunning;

  platform::Desktop& Desktop() override { return desktop; }
  void Start() override { calls.push_back("start"); }
  bool RequireLogin() override {
    calls.push_back("login");
    return loginAnswer;
  }
  void RunMainForm(bool useExternalTray) override {
    calls.push_back(useExternalTray ? "main:external" : "main:own");
    if (whileRunning) whileRunning();
  }
  void ShowError(const std::string& title, const std::string& message) override {
    calls.push_back("error:" + title + "|" + message);
  }
};

class WindowModeTest : public ::testing::Test, protected guitest::GuiEnv {
 protected:
  FakeToolkit toolkit;
};

TEST_F(WindowModeTest, StartedWithoutRightsItRunsItselfThroughTheElevationPrompt) {
  toolkit.desktop.elevated = false;
  toolkit.desktop.exitCode = 0;
  // Both argument lists must be passed on unchanged to the copy that Main starts of itself.
  for (const Args& args : {Args{}, Args{"--from-tray"}}) {
    EXPECT_EQ(Program::Main(args, true, &toolkit), Program::kSuccess);
    auto started = toolkit.desktop.StartedPrograms();
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back().program, "/opt/ZevaBilgisayarYedekleme/ZevaBilgisayarYedekleme");
    EXPECT_EQ(started.back().args, args);
  }
  // The elevated copy's exit code is the program's.
  toolkit.desktop.exitCode = Program::kAccessRefused;
  EXPECT_EQ(Program::Main({}, true, &toolkit), Program::kAccessRefused);
  // The copy without rights never starts the toolkit or takes the GUI mutex; only the started copy
  // would.
  EXPECT_TRUE(toolkit.calls.empty());
  EXPECT_FALSE(env.objects.MutexExists(TrayWindowSignal::GuiMutex));
}

TEST_F(WindowModeTest, ADeclinedPromptEndsQuietlyAndOtherFailuresTakeTheErrorPath) {
  toolkit.desktop.elevated = false;
  // A cancelled prompt returns kAccessRefused without showing anything, while any other start
  // failure returns kFailure and calls ShowError once with the system's message.
  toolkit.desktop.failWith = winerr::kCancelled;
  EXPECT_EQ(Program::Main({}, true, &toolkit), Program::kAccessRefused);
  EXPECT_TRUE(toolkit.calls.empty());

  toolkit.desktop.failWith = winerr::kFileNotFound;
  EXPECT_EQ(Program::Main({}, true, &toolkit), Program::kFailure);
  EXPECT_EQ(toolkit.calls, std::vector<std::string>{
                               "error:Zeva Bilgisayar Yedekleme - Hata|Sistem belirtilen "
                               "dosyayı bulamıyor."});
}

TEST_F(WindowModeTest, LoginThenTheMainWindowWhileHoldingTheSessionMutex) {
  bool heldWhileRunning = false;
  toolkit.whileRunning = [&] {
    heldWhileRunning = env.objects.MutexExists(TrayWindowSignal::GuiMutex);
  };
  EXPECT_EQ(Program::Main({}, true, &toolkit), Program::kSuccess);
  EXPECT_EQ(toolkit.calls, (std::vector<std::string>{"start", "login", "main:own"}));
  EXPECT_TRUE(heldWhileRunning);
  // The mutex is held only while the main form runs and is gone once Main returns.
  EXPECT_FALSE(env.objects.MutexExists(TrayWindowSignal::GuiMutex));

  // With a tray agent: started from it, or its mutex held in this session.
  toolkit.calls.clear();
  EXPECT_EQ(Program::Main({"--from-tray"}, true, &toolkit), Program::kSuccess);
  EXPECT_EQ(toolkit.calls.back(), "main:external");
  // Holding the tray mutex elsewhere stands for a tray agent in this session, which alone selects
  // the external tray.
  env.objects.HoldElsewhere(TrayWindowSignal::TrayMutex);
  EXPECT_EQ(Program::Main({}, true, &toolkit), Program::kSuccess);
  EXPECT_EQ(toolkit.calls.back(), "main:external");
}

TEST_F(WindowModeTest, ARefusedLoginEndsWithFiveAndASecondStartOnlySignals) {
  toolkit.loginAnswer = false;
  EXPECT_EQ(Program::Main({}, true, &toolkit), Program::kAccessRefused);
  EXPECT_EQ(toolkit.calls, (std::vector<std::string>{"start", "login"}));

  toolkit.calls.clear();
  // With the GUI mutex held elsewhere a window is already open, so Main only signals the listener
  // and returns kSuccess without touching the toolkit.
  env.objects.HoldElsewhere(TrayWindowSignal::GuiMutex);
  auto listener = TrayWindowSignal::CreateListener();
  EXPECT_EQ(Program::Main({}, true, &toolkit), Program::kSuccess);
  EXPECT_TRUE(listener->TryTake());
  EXPECT_TRUE(toolkit.calls.empty());
}

}  // namespace
}  // namespace zeva
