/*
 * Runs the tray icon and its menu on the Qt event loop. The constructor builds the menu and wires
 * each entry to the password-guarded display of texts, to opening the program or to the exit. It
 * then reads the status once and starts a timer that rereads it. UpdateStatus stores the texts in
 * texts_ but always shows the locked status, so results appear only through ShowAfterLogin after a
 * successful login. OpenProgram hands the blocking window start to a detached thread and brings
 * its outcome back to the GUI thread.
 */
#include "TrayAgent/qt/TrayAgentApp.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <thread>

#include "AdminAccess/qt/MessageBox.h"
#include "AdminAccess/qt/PasswordWindow.h"
#include "AdminAccess/qt/ProductIcon.h"

namespace zeva::gui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// The notification area of older Windows versions takes 63 characters.
QString Tooltip(const char* text) { return Q(text).left(63); }

}  // namespace

TrayAgentApp::TrayAgentApp(platform::Desktop& desktop) : desktop_(desktop) {
  icon_ = new QSystemTrayIcon(ProductIcon(desktop.ProgramFolder(), "ZevaBilgisayarYedeklemeTray"),
                              this);
  icon_->setToolTip(Tooltip(TrayAgent::kTooltipAtStart));
  // The menu has no Qt parent, so the destructor deletes it; the icon and the timer are children
  // of this object.
  menu_ = new QMenu;
  QAction* open = menu_->addAction(Q("Programı Aç"));
  QFont bold = open->font();
  bold.setBold(true);
  open->setFont(bold);
  statusItem_ = menu_->addAction(Q(TrayAgent::kStatusAtStart));
  statusItem_->setEnabled(false);
  QAction* details = menu_->addAction(Q("Son Yedekleme Durumunu Göster"));
  QAction* history = menu_->addAction(Q("Son 10 İşlem Kaydı"));
  QAction* refresh = menu_->addAction(Q("Durumu Şimdi Yenile"));
  menu_->addSeparator();
  QAction* exit = menu_->addAction(Q("Tamamen Çık (yalnızca simge)"));

  connect(open, &QAction::triggered, this, &TrayAgentApp::OpenProgram);
  // The details and refresh entries act the same way: both reread the status after the login and
  // show the details.
  connect(details, &QAction::triggered, this, [this] { ShowAfterLogin(true, false); });
  connect(history, &QAction::triggered, this, [this] { ShowAfterLogin(true, true); });
  connect(refresh, &QAction::triggered, this, [this] { ShowAfterLogin(true, false); });
  connect(exit, &QAction::triggered, this, [this] {
    // Even the exit asks for the password first.
    if (RequireLogin(nullptr)) End();
  });
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // Only a double click opens the program; other activations do nothing here.
    if (r == QSystemTrayIcon::DoubleClick) OpenProgram();
  });
  icon_->setContextMenu(menu_);
  icon_->show();

  UpdateStatus();
  refreshTimer_ = new QTimer(this);
  connect(refreshTimer_, &QTimer::timeout, this, &TrayAgentApp::UpdateStatus);
  // The interval is 10'000 milliseconds, so the texts are reread every ten seconds.
  refreshTimer_->start(10'000);
}

TrayAgentApp::~TrayAgentApp() {
  // The icon is hidden so that none lingers in the notification area; the unparented menu is
  // deleted here.
  icon_->hide();
  delete menu_;
}

// Finds a menu entry by its exact displayed text; returns null when none matches.
QAction* TrayAgentApp::Entry(const QString& text) const {
  for (QAction* action : menu_->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

void TrayAgentApp::UpdateStatus() {
  texts_ = TrayAgent::ReadStatusTexts();
  // Nothing about a result shows before the password.
  statusItem_->setText(Q(TrayAgent::kStatusLocked));
  icon_->setToolTip(Tooltip(TrayAgent::kTooltipLocked));
}

void TrayAgentApp::ShowAfterLogin(bool refresh, bool history) {
  // When the login fails or is declined, nothing is reread or shown.
  if (!RequireLogin(nullptr)) return;
  if (refresh) UpdateStatus();
  if (history) {
    MessageBox::Show(nullptr, MessageBox::Icon::kInformation, Q(TrayAgent::kHistoryTitle),
                     Q(texts_.history));
  } else {
    MessageBox::Show(nullptr, MessageBox::Icon::kInformation, Q(TrayAgent::kDetailsTitle),
                     Q(texts_.details));
  }
}

void TrayAgentApp::OpenProgram() {
  // The elevated start waits for the window to end, so it runs beside the
  // menu; its failure text comes back to this thread.
  QPointer<TrayAgentApp> self(this);
  platform::Desktop* desktop = &desktop_;
  // The detached thread copies a QPointer and a raw Desktop pointer, so the Desktop must outlive
  // any start still in progress.
  std::thread([self, desktop] {
    std::optional<std::string> failure = TrayAgent::OpenProgram(*desktop);
    // The result is queued on the application object so that the box and the signal run on the GUI
    // thread. If this object was destroyed meanwhile, the QPointer is null and nothing happens.
    QMetaObject::invokeMethod(qApp, [self, failure] {
      if (!self) return;
      if (failure) {
        MessageBox::Show(nullptr, MessageBox::Icon::kWarning, Q(TrayAgent::kAppTitle), Q(*failure));
      }
      // OpenFinished comes only after MessageBox::Show has returned for any failure.
      emit self->OpenFinished();
    }, Qt::QueuedConnection);
  }).detach();
}

// The timer stops and the icon hides before Ended is emitted and the event loop is told to quit.
void TrayAgentApp::End() {
  refreshTimer_->stop();
  icon_->hide();
  emit Ended();
  QApplication::quit();
}

}  // namespace zeva::gui
