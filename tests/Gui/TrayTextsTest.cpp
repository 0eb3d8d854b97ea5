// The tray agent's texts from the public snapshot and its opening of the
// management window.

#include <gtest/gtest.h>

#include "Gui/GuiTestData.h"
#include "Platform/fake/FakeDesktop.h"
#include "TrayAgent/TrayTexts.h"
#include "TrayPublicStatus/TrayPublicStatus.h"
#include "TrayWindowSignal/TrayWindowSignal.h"

namespace zeva {
namespace {

using namespace guitest;

// The tray's texts quote this path when there is nothing to show or the file cannot be read.
constexpr const char* kSnapshotFile =
    "C:\\ProgramData\\ZevaBilgisayarYedeklemeTrayStatusV2\\status.xml";

class TrayTextsTest : public ::testing::Test, protected GuiEnv {
 protected:
  // Records the programs it is asked to start. siblings, elevated and failWith set what the tray
  // finds beside itself, whether the process counts as elevated, and which error a start returns.
  platform::fake::FakeDesktop desktop;
};

TEST_F(TrayTextsTest, BeforeTheFirstBackupTheTextsSaySoAndNameTheFile) {
  TrayAgent::StatusTexts texts = TrayAgent::ReadStatusTexts();
  EXPECT_EQ(texts.details,
            std::string("Henüz kayıt bulunmuyor. İlk yedeklemeden sonra kontrol edin.\r\n\r\n"
                        "Özet dosyası: ") +
                kSnapshotFile);
  EXPECT_EQ(texts.history, "Henüz tamamlanmış yedekleme kaydı yok.");
}

TEST_F(TrayTextsTest, ASnapshotGivesItsDetailsAndHistory) {
  JobStatus status;
  status.JobId = kJobA;
  status.LastAttemptUtc = FromCivil(2026, 1, 15, 9, 0);
  status.Result = kResultSuccess;
  status.Copied = 4;
  TrayPublicStatus::Publish(StatusList{{status}});
  auto snapshot = TrayPublicStatus::Read();
  TrayAgent::StatusTexts texts = TrayAgent::ReadStatusTexts();
  // The tray formats nothing itself: both texts equal TrayPublicStatus's own formatting of the
  // same snapshot.
  EXPECT_EQ(texts.details, TrayPublicStatus::Details(snapshot));
  EXPECT_EQ(texts.history, TrayPublicStatus::HistoryDetails(snapshot));
  EXPECT_NE(texts.history.find("Kopyalanan: 4"), std::string::npos);
}

TEST_F(TrayTextsTest, AnUnreadableSnapshotMakesBothTextsTheFailure) {
  // A non-numeric count and an unclosed root make the snapshot unreadable. Both texts then carry
  // the same failure together with the file path.
  env.files.PutFile(kSnapshotFile, "<ZevaBackupTrayStatus><Copied>x</Copied>");
  TrayAgent::StatusTexts texts = TrayAgent::ReadStatusTexts();
  EXPECT_EQ(texts.details.rfind("Durum kaydı okunamadı: ", 0), 0u) << texts.details;
  EXPECT_NE(texts.details.find(std::string("\r\nDosya: ") + kSnapshotFile), std::string::npos);
  EXPECT_EQ(texts.history, texts.details);
}

TEST_F(TrayTextsTest, OpenProgramSignalsARunningWindowAndStartsNothing) {
  // A live listener stands for a running window: the open only signals it, and the listener then
  // takes the signal.
  auto listener = TrayWindowSignal::CreateListener();
  desktop.siblings = {"ZevaBilgisayarYedekleme"};
  EXPECT_EQ(TrayAgent::OpenProgram(desktop), std::nullopt);
  EXPECT_TRUE(listener->TryTake());
  EXPECT_TRUE(desktop.StartedPrograms().empty());
}

TEST_F(TrayTextsTest, OpenProgramStartsTheWindowElevatedFromTheTraysFolder) {
  // With no listener and no elevation, the sibling program is started with --from-tray. nullopt
  // means no message box.
  desktop.elevated = false;
  desktop.siblings = {"ZevaBilgisayarYedekleme"};
  EXPECT_EQ(TrayAgent::OpenProgram(desktop), std::nullopt);
  ASSERT_EQ(desktop.StartedPrograms().size(), 1u);
  EXPECT_EQ(desktop.StartedPrograms()[0].program,
            "/opt/ZevaBilgisayarYedekleme/ZevaBilgisayarYedekleme");
  EXPECT_EQ(desktop.StartedPrograms()[0].args, std::vector<std::string>{"--from-tray"});

  struct Case {
    int failWith;
    std::optional<std::string> box;
  };
  // Each case sets the error of the next start. Access denied gives a box with the error's own
  // text.
  const Case cases[] = {
      {winerr::kCancelled, std::nullopt},  // the prompt was declined: silent
      {winerr::kAccessDenied, std::string("Yönetim ekranı açılamadı: Erişim engellendi.")},
  };
  for (const Case& c : cases) {
    desktop.failWith = c.failWith;
    EXPECT_EQ(TrayAgent::OpenProgram(desktop), c.box);
  }

  // Without the sibling program the failure names the program as not found.
  desktop.siblings.clear();
  EXPECT_EQ(TrayAgent::OpenProgram(desktop),
            "Yönetim ekranı açılamadı: Yönetim uygulaması bulunamadı.");
}

}  // namespace
}  // namespace zeva
