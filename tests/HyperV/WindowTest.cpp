// The two Hyper-V windows on the offscreen platform, running the real
// programs against a folder-backed hypervisor.

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "HyperV/HyperVFixture.h"
#include "HyperVManager/qt/HyperVManagerWindow.h"
#include "HyperVScheduleForm/qt/HyperVScheduleWindow.h"

namespace zeva::hypervtest {
namespace {

using hyperv::HyperVDialog;
using hyperv::HyperVManagerWindow;
using hyperv::HyperVScheduleWindow;
namespace m = hyperv::manager;
namespace s = hyperv::scheduleform;

// One QApplication serves every test on the offscreen platform. argc and argv are static because
// QApplication needs them to stay valid for its lifetime.
class QtApp : public ::testing::Environment {
 public:
  void SetUp() override {
    // This must be set before QApplication is constructed, so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "hyperv_window_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
// Registered during static initialisation; gtest takes ownership and calls SetUp before the first
// test.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtApp);

class WindowTest : public ::testing::Test, public HyperVFixture {
 protected:
  // Points the real programs at the folder hypervisor, a data folder under root() and the test
  // unit folder.
  WindowTest() {
    AddVm("Web01", "11111111-2222-3333-4444-555555555555");
    ::setenv("ZEVA_HYPERVISOR", ("folder:" + Host().string()).c_str(), 1);
    ::setenv("ProgramData", (root() / "pd").c_str(), 1);
    ::setenv("ZEVA_UNIT_FOLDER", Units().c_str(), 1);
    // The prompts record what was shown instead of opening dialogs. confirm returns answer, and
    // passwordGate counts each call and returns gateOpens.
    prompts.message = [this](QWidget*, const std::string& text) { messages.push_back(text); };
    prompts.confirm = [this](QWidget*, const std::string& text, const std::string&) {
      confirmations.push_back(text);
      return answer;
    };
    prompts.passwordGate = [this](QWidget*) {
      ++gates;
      return gateOpens;
    };
  }
  // Builds a Windows-style path from the build's bin folder: "/opt/zeva" becomes "C:\opt\zeva".
  std::string BinFolder() const {
    std::string out = "C:";
    for (char c : std::string(ZEVA_BIN_DIR)) out += c == '/' ? '\\' : c;
    return out;
  }
  // Blocks until the window emits signal, failing if it does not arrive within 60 seconds.
  template <typename W, typename Signal>
  void WaitFor(W& window, Signal signal) {
    QSignalSpy spy(&window, signal);
    ASSERT_TRUE(spy.wait(60000));
  }
  static std::string Text(QPlainTextEdit* box) { return box->toPlainText().toStdString(); }

  hyperv::Prompts prompts;
  std::vector<std::string> messages, confirmations;
  int gates = 0;
  bool gateOpens = true;
  bool answer = true;
};

TEST_F(WindowTest, ManagerListsWithoutTheGateAndReportsAFailedBackup) {
  HyperVManagerWindow window(BinFolder(), prompts);
  // List runs without the password gate. While it runs, the other action buttons are disabled.
  window.Run(m::Action::kList);
  EXPECT_FALSE(window.Button(m::Action::kBackup)->isEnabled());
  WaitFor(window, &HyperVDialog::runFinished);
  EXPECT_EQ(gates, 0);
  std::string out = Text(window.OutputBox());
  EXPECT_NE(out.find(" | Başlatıldı: List\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" | Web01 | Running | 11111111-2222-3333-4444-555555555555 | 9.0\n"), std::string::npos);
  EXPECT_NE(out.find(" | İşlem başarıyla tamamlandı."), std::string::npos);
  EXPECT_TRUE(window.Button(m::Action::kBackup)->isEnabled());

  window.Field("Hyper-V VM adı:")->setText("Web01");
  window.Field("QNAP / yedek hedefi:")->setText(QString::fromStdString(Win("hedef")));
  // An empty stage reaches the worker, which refuses it; the window shows the error line and the
  // failure code.
  window.Field("Yerel geçici alan:")->setText("");
  window.Run(m::Action::kBackup);
  WaitFor(window, &HyperVDialog::runFinished);
  EXPECT_EQ(gates, 1);
  out = Text(window.OutputBox());
  EXPECT_NE(out.find(" | HATA: HYPER-V HATA: Geçici dışa aktarma alanı boş olamaz.\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" | İşlem BAŞARISIZ (kod=1)."), std::string::npos);
}

TEST_F(WindowTest, ManagerStopsBeforeAnyProcess) {
  HyperVManagerWindow window(BinFolder(), prompts);
  // Missing fields are reported before the gate, so no password is asked.
  window.Run(m::Action::kBackup);
  EXPECT_EQ(messages.back(), "VM adı ve QNAP hedef klasörü gerekli.");
  window.Field("Doğrulanacak yedek:")->setText("C:\\x");
  answer = false;
  // Answering no to the restore confirmation stops before the gate.
  window.Run(m::Action::kRestore);
  EXPECT_EQ(confirmations.size(), 1u);
  EXPECT_EQ(gates, 0);  // No asks for no password
  gateOpens = false;
  // A closed gate starts no process.
  window.Run(m::Action::kVerify);
  EXPECT_EQ(gates, 1);
  EXPECT_FALSE(window.Running());
  // A folder without the worker is reported on the first action.
  HyperVManagerWindow missing(Win("bos"), prompts);
  missing.Run(m::Action::kList);
  EXPECT_EQ(messages.back(), "Hyper-V modülü bulunamadı: " + Win("bos") + "\\ZevaHyperV");
}

TEST_F(WindowTest, ManagerRefusesTheScheduleAndClosingWhileRunning) {
  // A worker that takes its time.
  WriteFile(root() / "slow" / "ZevaHyperV", "#!/bin/sh\nsleep 2\necho bitti\n");
  // Makes the script executable so it can be started as the worker.
  fs::permissions(root() / "slow" / "ZevaHyperV", fs::perms::owner_all);
  HyperVManagerWindow window(Win("slow"), prompts);
  int opened = 0;
  // Replaces opening the schedule window with a counter, so the test can see whether it was
  // opened.
  window.openScheduleWindow = [&](const m::Fields&) { ++opened; };
  window.show();
  window.Run(m::Action::kList);
  ASSERT_TRUE(window.Running());
  window.OpenSchedule();
  EXPECT_EQ(messages.back(), "Devam eden Hyper-V işlemi var.");
  // While the worker runs, closing is refused with a message and the window stays visible.
  static_cast<QDialog&>(window).reject();
  EXPECT_EQ(messages.back(), "Hyper-V işlemi sürüyor. İşlem tamamlanmadan pencere kapatılamaz.");
  EXPECT_TRUE(window.isVisible());
  WaitFor(window, &HyperVDialog::runFinished);
  EXPECT_NE(Text(window.OutputBox()).find(" | bitti\n"), std::string::npos);
  // After runFinished, the schedule window opens and closing works.
  window.OpenSchedule();
  EXPECT_EQ(opened, 1);
  static_cast<QDialog&>(window).reject();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, ScheduleWindowSavesWithTheAccountAndClearsThePassword) {
  HyperVScheduleWindow window("Web01", "\\\\127.0.0.1\\yedek\\hv", "", BinFolder(), prompts);
  // The weekday list is disabled for the default daily frequency and becomes enabled once Weekly
  // is picked.
  EXPECT_FALSE(window.WeekdayList()->isEnabled());
  window.FrequencyList()->setCurrentIndex(1);
  EXPECT_TRUE(window.WeekdayList()->isEnabled());
  EXPECT_EQ(window.CurrentFields().stage, "D:\\ZevaHyperV_Gecici");
  std::string out = Text(window.OutputBox());
  EXPECT_NE(out.find("kullanıcı oturumu kapalıyken de çalışır."), std::string::npos);

  // Only one account field: refused before the gate.
  window.PasswordField()->setText("Gizli");
  // A password without a user is refused before the gate is asked.
  window.Run(s::Action::kCreate);
  EXPECT_EQ(messages.back(), "QNAP kullanıcı adı ve şifresini birlikte girin.");
  EXPECT_EQ(gates, 0);
  // A refused login keeps the password; a passed one clears it and never sends it.
  gateOpens = false;
  // A refused gate leaves the password in its field. A passed gate clears it, and Status starts
  // without sending the account.
  window.Run(s::Action::kStatus);
  EXPECT_EQ(window.PasswordField()->text(), "Gizli");
  gateOpens = true;
  window.Run(s::Action::kStatus);
  EXPECT_EQ(window.PasswordField()->text(), "");
  WaitFor(window, &HyperVDialog::runFinished);
  out = Text(window.OutputBox());
  EXPECT_NE(out.find(" | Başlatılıyor: Status\n"), std::string::npos);
  EXPECT_NE(out.find(" | HATA: HYPER-V ZAMANLAMA HATASI: Bu VM ve hedef için kayıtlı zamanlama yok.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" | BAŞARISIZ, hata kodu 1"), std::string::npos);

  // Both fields and a staging folder: saved with a sealed account.
  window.StageField()->setText(QString::fromStdString(Win("stage")));
  window.UserField()->setText("yedekçi");
  window.PasswordField()->setText("Gizli");
  // With both fields filled, Create saves one sealed account file, and the password never appears
  // in the output.
  window.Run(s::Action::kCreate);
  WaitFor(window, &HyperVDialog::runFinished);
  out = Text(window.OutputBox());
  EXPECT_NE(out.find(" | İşlem tamamlandı."), std::string::npos) << out;
  int sealed = 0;
  for (const auto& e : fs::directory_iterator(DataFolder() / "HyperVSchedules"))
    if (e.path().extension() == ".nascred") ++sealed;
  EXPECT_EQ(sealed, 1);
  EXPECT_EQ(out.find("Gizli"), std::string::npos);

  // No to the removal asks no password.
  answer = false;
  // Saying no to Remove returns before the gate, so the gate count stays the same.
  int before = gates;
  window.Run(s::Action::kRemove);
  EXPECT_EQ(gates, before);
}

}  // namespace
}  // namespace zeva::hypervtest
