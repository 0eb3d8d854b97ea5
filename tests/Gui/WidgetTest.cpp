// The Qt shells offscreen: the password window, the main window's grid and
// buttons, the editor dialog and the tray agent's menu.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "AdminAccess/TestVerifier.h"
#include "AdminAccess/qt/ScriptPasswordDialog.h"
#include "BackupService/BackupWindowsService.h"
#include "Gui/GuiTestData.h"
#include "Gui/QtTestApp.h"
#include "JobEditor/qt/JobEditorDialog.h"
#include "MainForm/qt/MainWindow.h"
#include "Models/Storage.h"
#include "Platform/fake/FakeDesktop.h"
#include "TrayAgent/qt/TrayAgentApp.h"
#include "TrayPublicStatus/TrayPublicStatus.h"
#include "TrayWindowSignal/TrayWindowSignal.h"

namespace zeva {
namespace {

using namespace guitest;
using gui::MessageBox;

// Registers one QApplication for the whole binary before any test runs. The constant exists only
// so that the registration happens at static initialisation.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new QtTestApp);

// The Turkish literals here are UTF-8 and are decoded explicitly.
QString Q(const char* s) { return QString::fromUtf8(s); }

class WidgetTest : public ::testing::Test, protected GuiEnv {
 protected:
  // Records message boxes instead of showing them. It also swaps the login gate for a stub that
  // counts its calls and answers loginAnswer.
  WidgetTest() {
    MessageBox::SetTesting(true);
    gui::SetLoginOverride([this](QWidget*) {
      ++logins;
      return loginAnswer;
    });
  }
  // The stub captures this, so it is removed before the fixture is destroyed. Otherwise a later
  // login would call into a dead fixture.
  ~WidgetTest() override {
    gui::SetLoginOverride(nullptr);
    MessageBox::SetTesting(false);
  }

  int logins = 0;
  bool loginAnswer = true;
  platform::fake::FakeDesktop desktop;
};

TEST_F(WidgetTest, PasswordWindowMasksCapsTriesAndLocksOut) {
  // This test drives the real password window, not the stub.
  gui::SetLoginOverride(nullptr);
  // The lockout is timed by the fake clock, so the test can step past it without waiting.
  AdminAccess access(testing::MakeVerifier("doğru-şifre"), [this] { return env.clock.UtcNow(); });
  gui::PasswordWindow window(access, nullptr);
  EXPECT_EQ(window.windowTitle(), Q("Zeva Bilgisayar Yedekleme - Yetkili Girişi"));
  EXPECT_EQ(window.size(), QSize(425, 235));
  EXPECT_EQ(window.PasswordBox()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(window.PasswordBox()->maxLength(), 256);
  EXPECT_TRUE(window.LoginButton()->isDefault());
  window.show();
  EXPECT_EQ(window.focusWidget(), window.PasswordBox());

  // 300 typed characters stop at the 256-character limit.
  QTest::keyClicks(window.PasswordBox(), QString(300, QChar(u'x')));
  EXPECT_EQ(window.PasswordBox()->text().size(), 256);
  // The 256 x's are wrong: this is the first failed try, and the window stays open.
  QTest::mouseClick(window.LoginButton(), Qt::LeftButton);
  EXPECT_TRUE(window.PasswordBox()->text().isEmpty()) << "cleared at once";
  EXPECT_EQ(window.ErrorLine()->text(), Q("Şifre hatalı."));
  EXPECT_TRUE(window.isVisible());

  // Tries two to five are wrong as well.
  for (int i = 0; i < 4; ++i) {
    window.PasswordBox()->insert(Q("yanlış"));
    QTest::keyClick(window.PasswordBox(), Qt::Key_Return);
  }
  // Locked: the right password is refused too.
  window.PasswordBox()->insert(Q("doğru-şifre"));
  // After five wrong tries, this sixth try gets the lockout text even though it is right.
  QTest::keyClick(window.PasswordBox(), Qt::Key_Return);
  EXPECT_EQ(window.ErrorLine()->text(),
            Q("Çok fazla hatalı deneme. Beş dakika sonra yeniden deneyin."));
  EXPECT_TRUE(window.isVisible());

  // Five minutes later the same password is accepted, so the lockout lasts no longer than that.
  env.clock.Advance(5 * kTicksPerMinute);
  window.PasswordBox()->insert(Q("doğru-şifre"));
  QTest::keyClick(window.PasswordBox(), Qt::Key_Return);
  EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(WidgetTest, ScriptPasswordDialogGivesFiveTriesThenCancels) {
  AdminAccess access(testing::MakeVerifier("doğru-şifre"), [this] { return env.clock.UtcNow(); });
  {
    gui::ScriptPasswordDialog dialog(access);
    EXPECT_EQ(dialog.windowTitle(), Q("Zeva Bilgisayar Yedekleme - Yetkili Girişi"));
    EXPECT_EQ(dialog.size(), QSize(420, 215));
    EXPECT_EQ(dialog.PasswordBox()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.LoginButton()->isDefault());
    dialog.show();
    // Four wrong tries each clear the box and keep the dialog open.
    for (int i = 0; i < 4; ++i) {
      dialog.PasswordBox()->insert(Q("yanlış"));
      QTest::keyClick(dialog.PasswordBox(), Qt::Key_Return);
      EXPECT_TRUE(dialog.PasswordBox()->text().isEmpty());
      EXPECT_EQ(dialog.HintLine()->text(), Q("Şifre hatalı."));
      EXPECT_TRUE(dialog.isVisible());
    }
    // The fifth wrong try rejects and closes the dialog; it does not lock, as the next dialog
    // shows.
    dialog.PasswordBox()->insert(Q("yanlış"));
    QTest::keyClick(dialog.PasswordBox(), Qt::Key_Return);
    EXPECT_EQ(dialog.HintLine()->text(), Q("Çok fazla hatalı deneme. İşlem iptal edildi."));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
  }
  {
    // A new dialog counts afresh, and no lockout holds the right password back.
    gui::ScriptPasswordDialog dialog(access);
    dialog.show();
    dialog.PasswordBox()->insert(Q("yanlış"));
    QTest::keyClick(dialog.PasswordBox(), Qt::Key_Return);
    dialog.PasswordBox()->insert(Q("doğru-şifre"));
    QTest::mouseClick(dialog.LoginButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  {
    gui::ScriptPasswordDialog dialog(access);
    dialog.show();
    // Escape rejects the dialog like a cancel.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
}

TEST_F(WidgetTest, MainWindowShowsTheRowsAndEveryCommandButRefreshPassesTheGate) {
  BackupJob weekly = Job(kJobA, "Muhasebe");
  weekly.ScheduleMode = ScheduleMode::Weekly;
  JobStatus failed;
  failed.JobId = kJobA;
  failed.LastAttemptUtc = env.clock.UtcNow() - kTicksPerHour;
  failed.Result = kResultPartial;
  failed.Errors = 1;
  Storage::SaveJobs(JobList{{weekly, Job(kJobB, "Belgeler")}});
  Storage::SaveStatuses(StatusList{{failed}});

  // false: no tray agent, so the window carries its own icon, checked below.
  gui::MainWindow window(false, desktop);
  window.show();  // the first showing refreshes
  QTableWidget* grid = window.Grid();
  ASSERT_EQ(grid->rowCount(), 2);
  // Column 0 is hidden and the headers start at column 1, so the schedule is column 4 and the
  // result column 8.
  EXPECT_TRUE(grid->isColumnHidden(0));
  QStringList headers;
  for (int c = 1; c < grid->columnCount(); ++c) headers << grid->horizontalHeaderItem(c)->text();
  EXPECT_EQ(headers, (QStringList{Q("Görev adı"), Q("Kaynak"), Q("Hedef"), Q("Zamanlama"),
                                  Q("Dosya politikası"), Q("Durum"), Q("Son yedekleme"),
                                  Q("Sonuç"), Q("İlerleme")}));
  // Only ScheduleMode was set, so Sunday and 02:00 are the job's defaults.
  EXPECT_EQ(grid->item(0, 4)->text(), Q("Pazar 02:00"));
  EXPECT_EQ(grid->item(0, 8)->text(), Q("Hatalı / kısmi"));
  // The partial result is painted dark red, RGB 139, 0, 0.
  EXPECT_EQ(grid->item(0, 8)->foreground().color(), QColor(139, 0, 0));
  EXPECT_EQ(grid->item(1, 8)->text(), Q("Bekliyor"));
  // The fake platform has no service, so its state reads as not installed or unreachable.
  EXPECT_TRUE(window.StatusLabel()->toolTip().startsWith(
      Q("2 görev tanımlı  |  Windows hizmeti: Kurulu değil / erişilemiyor  |  Kayıtlar: ")));
  // Own icon: nothing about results before the password.
  ASSERT_NE(window.OwnIcon(), nullptr);
  EXPECT_EQ(window.OwnIcon()->toolTip(), Q("Zeva Bilgisayar Yedekleme | Yönetim kilitli"));
  EXPECT_EQ(window.MenuLastBackup()->text(), Q("Son yedekleme: Kilitli"));
  EXPECT_EQ(window.MenuService()->text(), Q("Windows hizmeti: Kurulu değil / erişilemiyor"));

  // Yenile is the one command without the login gate: logins stays 0, while Düzenle asks once.
  QTest::mouseClick(window.Button(Q("Yenile")), Qt::LeftButton);
  EXPECT_EQ(logins, 0);
  QTest::mouseClick(window.Button(Q("Düzenle")), Qt::LeftButton);
  EXPECT_EQ(logins, 1);
  // Each shown entry is title|text. With no row selected, Düzenle passes the gate and then asks
  // for a selection.
  EXPECT_EQ(MessageBox::Shown(), QStringList{Q("Zeva Bilgisayar Yedekleme|Bir görev seçin.")});

  // The selection survives the refresh; "Sil" acts on it after the gate.
  grid->selectRow(1);
  window.RefreshNow();
  ASSERT_EQ(grid->selectedItems().size() > 0, true);
  // Answers the delete confirmation in advance.
  MessageBox::SetNextAnswer(true);
  QTest::mouseClick(window.Button(Q("Sil")), Qt::LeftButton);
  EXPECT_EQ(logins, 2);
  // Only the selected second job is gone, from both the store and the grid.
  ASSERT_EQ(Storage::LoadJobs().Items.size(), 1u);
  EXPECT_EQ(Storage::LoadJobs().Items[0].Id, kJobA);
  EXPECT_EQ(grid->rowCount(), 1);

  // A refused login opens no folder; an accepted one opens the log folder once.
  loginAnswer = false;
  QTest::mouseClick(window.Button(Q("İşlem Kayıtları")), Qt::LeftButton);
  EXPECT_TRUE(desktop.OpenedFolders().empty());
  loginAnswer = true;
  QTest::mouseClick(window.Button(Q("İşlem Kayıtları")), Qt::LeftButton);
  EXPECT_EQ(desktop.OpenedFolders().size(), 1u);
  // Buttons with the shorter captions are 105 wide and the two longer ones 135.
  for (const char* caption : {"+ Yeni Görev", "Düzenle", "Sil", "Şimdi Yedekle", "Yenile"})
    EXPECT_EQ(window.Button(Q(caption))->width(), 105) << caption;
  for (const char* caption : {"İşlem Kayıtları", "Hyper-V Sürümü"})
    EXPECT_EQ(window.Button(Q(caption))->width(), 135) << caption;
}

TEST_F(WidgetTest, ClosingHidesAndTheShowSignalBringsTheWindowBackAfterTheGate) {
  gui::MainWindow window(true, desktop);  // a tray agent provides the icon
  EXPECT_EQ(window.OwnIcon(), nullptr);
  window.show();
  EXPECT_TRUE(window.close() == false);  // the close is cancelled ...
  EXPECT_FALSE(window.isVisible());       // ... and the window hidden

  loginAnswer = false;
  // Signal raises the show event. PollShowSignal consumes it and asks for the password before
  // showing the window.
  ASSERT_TRUE(TrayWindowSignal::Signal());
  window.PollShowSignal();
  EXPECT_EQ(logins, 1);
  EXPECT_FALSE(window.isVisible()) << "a refused login leaves it hidden";

  loginAnswer = true;
  ASSERT_TRUE(TrayWindowSignal::Signal());
  window.PollShowSignal();
  EXPECT_EQ(logins, 2);
  EXPECT_TRUE(window.isVisible());
  window.PollShowSignal();  // the event was reset by the test
  EXPECT_EQ(logins, 2);
}

TEST_F(WidgetTest, EditorShowsScheduleFieldsByModeAndKeepsTheDialogOpenOnAFailedSave) {
  // A new job starts in the schedule mode that shows the interval field.
  gui::JobEditorDialog dialog(nullptr, desktop, nullptr);
  EXPECT_EQ(dialog.windowTitle(), Q("Yeni Yedekleme Görevi"));
  EXPECT_EQ(dialog.size(), QSize(742, 696));
  dialog.show();
  auto* schedule = static_cast<QComboBox*>(dialog.Control("schedule"));
  EXPECT_TRUE(dialog.Control("interval")->isVisible());
  EXPECT_FALSE(dialog.Control("time")->isVisible());
  // Index 2 shows both time and weekday, and index 1 keeps time but hides the weekday. The Save
  // below turns index 1 into Daily.
  schedule->setCurrentIndex(2);
  EXPECT_FALSE(dialog.Control("interval")->isVisible());
  EXPECT_TRUE(dialog.Control("time")->isVisible());
  EXPECT_TRUE(dialog.Control("weekDay")->isVisible());
  schedule->setCurrentIndex(1);
  EXPECT_FALSE(dialog.Control("weekDay")->isVisible());

  EXPECT_FALSE(dialog.Control("user")->isEnabled());
  // The user box is enabled only while credentials are ticked.
  static_cast<QCheckBox*>(dialog.Control("useCredentials"))->setChecked(true);
  EXPECT_TRUE(dialog.Control("user")->isEnabled());
  EXPECT_TRUE(dialog.Control("interval")->isEnabled());

  // The pickers put the chosen host path in the product's form; cancel leaves the box.
  gui::JobEditorDialog::SetPickerOverride([](gui::JobEditorDialog::Picker p) {
    // The source picker answers with a host path; the target picker cancels with an empty string.
    return p == gui::JobEditorDialog::Picker::kSourceFolder ? Q("/Veri/Kaynak") : QString();
  });
  QTest::mouseClick(static_cast<QPushButton*>(dialog.Control("sourceFolder")), Qt::LeftButton);
  QTest::mouseClick(static_cast<QPushButton*>(dialog.Control("targetFolder")), Qt::LeftButton);
  gui::JobEditorDialog::SetPickerOverride(nullptr);
  auto* source = static_cast<QLineEdit*>(dialog.Control("source"));
  // The host path /Veri/Kaynak comes back as C:\Veri\Kaynak.
  EXPECT_EQ(source->text(), Q("C:\\Veri\\Kaynak"));
  EXPECT_EQ(static_cast<QLineEdit*>(dialog.Control("target"))->text(), Q(""));

  static_cast<QLineEdit*>(dialog.Control("name"))->insert(Q("Yeni iş"));
  static_cast<QLineEdit*>(dialog.Control("target"))->setText(Q("C:\\Yedek\\Hedef"));
  // Credentials need a UNC source or target, and both of these are local. The save is refused with
  // a box, and the dialog stays open.
  dialog.Save();
  EXPECT_EQ(MessageBox::Shown(),
            QStringList{Q("Görev Ayarları|Özel ağ kullanıcı adı ve şifresi için kaynak veya hedef "
                          "UNC yolu girin.")});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(source->text(), Q("C:\\Veri\\Kaynak")) << "what the user entered stays";

  static_cast<QCheckBox*>(dialog.Control("useCredentials"))->setChecked(false);
  // Without credentials the same fields save, and the schedule index left at 1 gives Daily.
  dialog.Save();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Job().Name, "Yeni iş");
  EXPECT_EQ(dialog.Job().ScheduleMode, ScheduleMode::Daily);
}

TEST_F(WidgetTest, TrayMenuTextsBeforeAndAfterTheFirstRefreshNeverShowAResult) {
  JobStatus status;
  status.JobId = kJobA;
  status.LastAttemptUtc = env.clock.UtcNow();
  status.Result = kResultSuccess;
  // A success is published before the agent starts, yet the menu and tooltip below stay locked.
  TrayPublicStatus::Publish(StatusList{{status}});

  gui::TrayAgentApp agent(desktop);  // construction refreshes once
  QStringList entries;
  // Separators are listed as "-".
  for (QAction* a : agent.Menu()->actions()) entries << (a->isSeparator() ? Q("-") : a->text());
  EXPECT_EQ(entries, (QStringList{Q("Programı Aç"), Q("Son yedekleme: Kilitli"),
                                  Q("Son Yedekleme Durumunu Göster"), Q("Son 10 İşlem Kaydı"),
                                  Q("Durumu Şimdi Yenile"), Q("-"),
                                  Q("Tamamen Çık (yalnızca simge)")}));
  // The status line is a disabled entry, and Programı Aç is shown in bold.
  EXPECT_FALSE(agent.StatusItem()->isEnabled());
  EXPECT_TRUE(agent.Entry(Q("Programı Aç"))->font().bold());
  EXPECT_EQ(agent.Icon()->toolTip(), Q("Zeva Bilgisayar Yedekleme | Yönetim kilitli"));

  loginAnswer = false;
  // The history box sits behind the login gate. A refused login shows nothing; an accepted one
  // shows a single box with the published success.
  agent.Entry(Q("Son 10 İşlem Kaydı"))->trigger();
  EXPECT_TRUE(MessageBox::Shown().isEmpty());
  loginAnswer = true;
  agent.Entry(Q("Son 10 İşlem Kaydı"))->trigger();
  ASSERT_EQ(MessageBox::Shown().size(), 1);
  EXPECT_TRUE(MessageBox::Shown()[0].startsWith(Q("Zeva Bilgisayar Yedekleme - Son 10 İşlem|")));
  EXPECT_TRUE(MessageBox::Shown()[0].contains(Q("Başarılı")));

  // "Programı Aç" without a window and without the program: the failure box.
  QSignalSpy finished(&agent, &gui::TrayAgentApp::OpenFinished);
  // OpenFinished can come after OpenProgram returns, so wait runs the event loop for up to five
  // seconds. With no siblings set, the not-found box appears.
  agent.OpenProgram();
  EXPECT_TRUE(finished.wait(5000));
  ASSERT_EQ(MessageBox::Shown().size(), 2);
  EXPECT_EQ(MessageBox::Shown()[1], Q("Zeva Bilgisayar Yedekleme|Yönetim ekranı açılamadı: "
                                      "Yönetim uygulaması bulunamadı."));
  // A declined prompt: nothing.
  desktop.siblings = {"ZevaBilgisayarYedekleme"};
  // The prompt is declined: the open ends with no new box, so the count stays at two.
  desktop.failWith = winerr::kCancelled;
  agent.OpenProgram();
  EXPECT_TRUE(finished.wait(5000));
  EXPECT_EQ(MessageBox::Shown().size(), 2);
}

}  // namespace
}  // namespace zeva
