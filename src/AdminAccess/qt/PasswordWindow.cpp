/*
 * Builds the fixed-layout administrator password window and routes its tries through the shared
 * AdminAccess. Each click of the default button moves the typed text out of the box and hands its
 * UTF-8 bytes to Attempt, then either accepts the dialog or shows LockMessage. RequireLogin is the
 * entry point; an override installed by SetLoginOverride replaces the window for every later call.
 */
#include "AdminAccess/qt/PasswordWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zeva::gui {
namespace {

// A function-local static, so the override exists before its first use; an empty function means
// the real window is shown.
std::function<bool(QWidget*)>& LoginOverride() {
  static std::function<bool(QWidget*)> login;
  return login;
}

// Overwrites the characters of a line edit's text before it is dropped.
void WipeBox(QLineEdit* box) {
  QString text = box->text();
  // The copy is filled with spaces and set back, so the box holds spaces in place of the typed
  // characters before it is cleared.
  text.fill(QChar(u' '));
  box->setText(text);
  box->clear();
}

}  // namespace

PasswordWindow::PasswordWindow(AdminAccess& access, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      access_(access) {
  setWindowTitle(QStringLiteral("Zeva Bilgisayar Yedekleme - Yetkili Girişi"));
  setFixedSize(425, 235);
  QPixmap noIcon(16, 16);
  noIcon.fill(Qt::transparent);
  setWindowIcon(QIcon(noIcon));
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral("QDialog { background: white; }"));
  QFont font(QStringLiteral("Segoe UI"), 9);
  setFont(font);

  auto* header = new QLabel(QStringLiteral("Yönetici doğrulaması gerekli"), this);
  header->setGeometry(0, 0, 425, 56);
  header->setIndent(18);
  QFont headerFont(QStringLiteral("Segoe UI"), 13, QFont::Bold);
  header->setFont(headerFont);
  header->setStyleSheet(QStringLiteral("background: rgb(52, 16, 102); color: white;"));

  auto* label = new QLabel(QStringLiteral("Yönetici şifresi"), this);
  label->setGeometry(20, 72, 385, 20);

  box_ = new QLineEdit(this);
  box_->setEchoMode(QLineEdit::Password);
  // Limits the box to kMaxConsoleChars, 256 characters.
  box_->setMaxLength(static_cast<int>(AdminAccess::kMaxConsoleChars));
  box_->setGeometry(20, 96, 385, 26);

  error_ = new QLabel(this);
  error_->setGeometry(20, 128, 385, 36);
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: rgb(178, 34, 34);"));  // Firebrick

  login_ = new QPushButton(QStringLiteral("Giriş Yap"), this);
  login_->setGeometry(205, 180, 100, 30);
  login_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("İptal"), this);
  cancel_->setGeometry(313, 180, 92, 30);

  connect(login_, &QPushButton::clicked, this, &PasswordWindow::TryLogin);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  box_->setFocus();
}

void PasswordWindow::TryLogin() {
  // The text leaves the box at once; only the copy handed to the check lives on.
  QByteArray typed = box_->text().toUtf8();
  WipeBox(box_);
  // Attempt counts this try under the process-wide lockout, so a wrong password here also counts
  // towards the lockout shared with other entries.
  bool accepted = access_.Attempt(std::string_view(typed.constData(), typed.size()));
  // The UTF-8 copy is zeroed whatever the result, before the dialog closes or shows the error.
  typed.fill('\0');
  if (accepted) {
    accept();
    return;
  }
  // LockMessage tells a lockout apart from a plain wrong password.
  error_->setText(QString::fromStdString(access_.LockMessage()));
  box_->setFocus();
}

bool RequireLogin(QWidget* owner, AdminAccess& access) {
  if (LoginOverride()) return LoginOverride()(owner);
  PasswordWindow window(access, owner);
  if (owner == nullptr) {
    // Stand-alone: centred on the screen and shown in the taskbar.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      // Moves the window so that its centre meets the centre of the screen's available area.
      window.move(screen->availableGeometry().center() - window.rect().center());
    }
  }
  return window.exec() == QDialog::Accepted;
}

void SetLoginOverride(std::function<bool(QWidget*)> login) { LoginOverride() = std::move(login); }

}  // namespace zeva::gui
