// The wizard's Qt dialogs offscreen, driven as a user would: type into the
// password box, press the buttons, close the boxes.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <stdexcept>
#include <thread>

#include "AdminAccess/AdminAccess.h"
#include "Gui/QtTestApp.h"
#include "installer/WizardFlow.h"
#include "installer/qt/QtWizardUi.h"
#include "installer/qt/WizardWindows.h"

namespace zeva::setup {
namespace {

// Google Test takes ownership of the registered environment. QtTestApp provides the application
// object the dialogs need. Storing the result in a namespace-scope constant makes the registration
// happen during static initialisation, before the tests run.
const auto* const kApp = ::testing::AddGlobalTestEnvironment(new guitest::QtTestApp);

// The password of the test build's verifier.
const char* const kTestPassword = "Test-Şifre-çğıİöşü 2.1.5";

// Acts on the modal dialogs as they open, one action each, in order; every
// message box met on the way is recorded as "caption|text" and closed.
class ModalDriver {
 public:
  using Action = std::function<void(QWidget*)>;
  // The timer fires every 10 ms, including inside the nested event loops that modal dialogs run.
  // That lets the driver act while the call under test is blocked in a dialog. It must therefore
  // exist before that call and live until the call returns.
  explicit ModalDriver(std::deque<Action> actions) : actions_(std::move(actions)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
    timer_.start();
  }
  QStringList boxes;
  QStringList buttons;  // the texts of each box's buttons
  // The number of actions no dialog has used yet.
  size_t Left() const { return actions_.size(); }

 private:
  void Step() {
    QWidget* modal = QApplication::activeModalWidget();
    // Each dialog once: a new one may come up at the address of the last.
    if (modal == nullptr || modal->property("zevaDriven").toBool()) return;
    modal->setProperty("zevaDriven", true);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->windowTitle() + "|" + box->text();
      QStringList names;
      for (QAbstractButton* button : box->buttons()) names << button->text();
      buttons << names.join(",");
      // Confirmations are answered with Yes, so Confirm returns true. Plain boxes are accepted.
      if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
        yes->click();
      } else {
        box->accept();
      }
      return;
    }
    // Message boxes never use up an action. Any other modal dialog is left as it is once the
    // actions run out.
    if (actions_.empty()) return;
    // Each action is used once, by the next non-box dialog, in the order given.
    Action action = actions_.front();
    actions_.pop_front();
    action(modal);
  }
  std::deque<Action> actions_;
  QTimer timer_;
};

// ASSERT_NE inside this void lambda leaves only the lambda, recording a fatal failure. Setting the
// text and clicking Login follows the same path a user takes.
ModalDriver::Action Type(const QString& password) {
  return [password](QWidget* modal) {
    auto* prompt = qobject_cast<PasswordPrompt*>(modal);
    ASSERT_NE(prompt, nullptr);
    prompt->PasswordBox()->setText(password);
    prompt->LoginButton()->click();
  };
}

ModalDriver::Action Cancel() {
  return [](QWidget* modal) {
    auto* prompt = qobject_cast<PasswordPrompt*>(modal);
    ASSERT_NE(prompt, nullptr);
    prompt->CancelButton()->click();
  };
}

// Uses the product's own verifier, which in the test build accepts kTestPassword.
bool RealCheck(std::string_view typed) { return AdminAccess::Process().Check(typed); }

TEST(WizardWindowsTest, PasswordPromptLooksAsSpecifiedAndMasks) {
  PasswordPrompt prompt;
  EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Zeva Bilgisayar Yedekleme - Yetkili Girişi"));
  // Equal minimum and maximum sizes make the prompt fixed at 440×215.
  EXPECT_EQ(prompt.size(), QSize(440, 215));
  EXPECT_EQ(prompt.minimumSize(), prompt.maximumSize());
  EXPECT_FALSE(prompt.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(prompt.PasswordBox()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(prompt.LoginButton()->isDefault());
  EXPECT_EQ(prompt.LoginButton()->text(), QStringLiteral("Giriş Yap"));
  EXPECT_EQ(prompt.CancelButton()->text(), QStringLiteral("İptal"));
  bool labelled = false;
  // The label is found by its text among all child labels, so its place in the layout is not
  // fixed.
  for (QLabel* label : prompt.findChildren<QLabel*>()) {
    labelled |= label->text() == QStringLiteral("Kurulum için yönetici şifresi");
  }
  EXPECT_TRUE(labelled);
}

TEST(WizardWindowsTest, AuthTakesTheRightPasswordAndStopsAfterFiveWrongOnes) {
  QtWizardUi ui;
  {
    ModalDriver driver({Type(QString::fromUtf8(kTestPassword))});
    EXPECT_TRUE(Auth(ui, RealCheck));
    EXPECT_TRUE(driver.boxes.isEmpty());
  }
  {
    // Both wrong tries, one of them empty, each show a retry box before the right one is accepted.
    ModalDriver driver({Type("yanlış"), Type(""), Type(QString::fromUtf8(kTestPassword))});
    EXPECT_TRUE(Auth(ui, RealCheck));
    EXPECT_EQ(driver.boxes, QStringList({"Yetkisiz giriş|Şifre hatalı. Tekrar deneyebilirsiniz.",
                                         "Yetkisiz giriş|Şifre hatalı. Tekrar deneyebilirsiniz."}));
  }
  {
    // Five wrong tries make Auth return false after four retry boxes and the final box.
    ModalDriver driver({Type("1"), Type("2"), Type("3"), Type("4"), Type("5")});
    EXPECT_FALSE(Auth(ui, RealCheck));
    const QString retry = "Yetkisiz giriş|Şifre hatalı. Tekrar deneyebilirsiniz.";
    EXPECT_EQ(driver.boxes, QStringList({retry, retry, retry, retry,
                                         "Yetkisiz giriş|5 hatalı deneme. İşlem iptal edildi."}));
  }
  {
    // "İptal" at once: no box of the wizard's own.
    ModalDriver driver({Cancel()});
    // Cancel returns false at once, with no message box.
    EXPECT_FALSE(Auth(ui, RealCheck));
    EXPECT_TRUE(driver.boxes.isEmpty());
  }
}

TEST(WizardWindowsTest, WelcomeDialogStartsOnlyThroughItsButton) {
  // ZEVA_SOURCE_DIR gives the source tree's path, so the real logo file is used.
  const QString logo = QStringLiteral(ZEVA_SOURCE_DIR "/assets/ZevaBilgisayarLogo.png");
  {
    WelcomeDialog dialog(logo);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zeva Bilgisayar Yedekleme - Hyper-V Sürümü 2.1.5"));
    EXPECT_EQ(dialog.size(), QSize(640, 310));
    EXPECT_TRUE(dialog.HasLogo());
    EXPECT_TRUE(dialog.StartButton()->isDefault());
    EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("Kurulumu Başlat"));
    EXPECT_EQ(dialog.CancelButton()->text(), QStringLiteral("Vazgeç"));
  }
  // A missing logo file still builds the dialog, only without a logo.
  EXPECT_FALSE(WelcomeDialog(QStringLiteral("/yok/ZevaBilgisayarLogo.png")).HasLogo());

  QtWizardUi ui;
  {
    ModalDriver driver({[](QWidget* w) { qobject_cast<WelcomeDialog*>(w)->StartButton()->click(); }});
    EXPECT_TRUE(ui.Welcome(logo.toStdString()));
  }
  {
    ModalDriver driver({[](QWidget* w) { qobject_cast<WelcomeDialog*>(w)->CancelButton()->click(); }});
    EXPECT_FALSE(ui.Welcome(logo.toStdString()));
  }
  {
    // Closing the dialog counts as cancelling, just like Vazgeç.
    ModalDriver driver({[](QWidget* w) { w->close(); }});  // the title bar's close button
    EXPECT_FALSE(ui.Welcome(logo.toStdString()));
  }
}

TEST(WizardWindowsTest, BoxesSpeakTurkish) {
  QtWizardUi ui;
  ModalDriver driver({});
  EXPECT_TRUE(ui.Confirm("Onay", "Devam edilsin mi?"));
  ui.Box("Zeva Bilgisayar", "Kurulum tamamlandı.");
  EXPECT_EQ(driver.boxes, QStringList({"Onay|Devam edilsin mi?", "Zeva Bilgisayar|Kurulum tamamlandı."}));
  ASSERT_EQ(driver.buttons.size(), 2);
  // The Yes and No buttons carry Turkish texts. Their order is not fixed, so only their presence
  // is checked.
  EXPECT_TRUE(driver.buttons[0].contains("Evet") && driver.buttons[0].contains("Hayır")) << driver.buttons[0].toStdString();
  EXPECT_EQ(driver.buttons[1], QStringLiteral("Tamam"));
}

TEST(WizardWindowsTest, BusyWindowFollowsTheWorkAndPassesItsErrorOn) {
  QtWizardUi ui;
  QString seen;
  // The work runs off the GUI thread; the blocking call inside would never return if it ran on it.
  ui.RunBusy([&] {
    ui.ShowLine("Derleniyor...");
    ui.ShowLine("Kuruluyor...");
    // Let the window take the lines in before the work ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // BlockingQueuedConnection runs the lookup on the GUI thread and waits for it. The widget is
    // therefore read from its own thread, and `seen` is set before the work returns.
    QMetaObject::invokeMethod(qApp, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* busy = qobject_cast<BusyWindow*>(w)) {
          if (busy->isVisible()) seen = busy->Line();
        }
      }
    }, Qt::BlockingQueuedConnection);
  });
  // The second line replaced the first in the window.
  EXPECT_EQ(seen, QStringLiteral("Kuruluyor..."));

  // An exception thrown by the work is rethrown to the caller of RunBusy.
  EXPECT_THROW(ui.RunBusy([] { throw ZevaError("Derleme başarısız."); }), ZevaError);

  BusyWindow window;
  window.show();
  window.close();  // the user cannot close it
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace zeva::setup
