/*
 * The window front end of the maintenance password dialog. It owns a ScriptPasswordTries, so the
 * five-try count lives as long as the dialog. Each click of the default button wipes the box and
 * checks the text, then accepts, shows the hint, or rejects on the fifth wrong try.
 */
#include "AdminAccess/qt/ScriptPasswordDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace zeva::gui {

ScriptPasswordDialog::ScriptPasswordDialog(const AdminAccess& access)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      tries_(access) {
  setWindowTitle(QString::fromUtf8(kScriptPasswordTitle));
  setFixedSize(420, 215);
  setFont(QFont(QStringLiteral("Segoe UI"), 9));

  auto* label = new QLabel(QString::fromUtf8(kScriptPasswordLabel), this);
  label->setGeometry(20, 20, 380, 40);
  label->setWordWrap(true);

  box_ = new QLineEdit(this);
  box_->setEchoMode(QLineEdit::Password);
  box_->setMaxLength(32767);  // the widget's own ceiling; the dialog sets none
  box_->setGeometry(20, 66, 380, 26);

  hint_ = new QLabel(this);
  hint_->setGeometry(20, 100, 380, 36);
  hint_->setWordWrap(true);
  hint_->setStyleSheet(QStringLiteral("color: rgb(139, 0, 0);"));  // dark red

  login_ = new QPushButton(QStringLiteral("Giriş Yap"), this);
  login_->setGeometry(200, 160, 100, 30);
  login_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("İptal"), this);
  cancel_->setGeometry(308, 160, 92, 30);

  connect(login_, &QPushButton::clicked, this, &ScriptPasswordDialog::TryLogin);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Centred on the primary screen when one exists, since the dialog is always created without an
  // owner.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  box_->setFocus();
}

void ScriptPasswordDialog::TryLogin() {
  // The bytes are taken before the box is overwritten and cleared, so the check sees the typed
  // text while the box keeps none of it.
  QByteArray typed = box_->text().toUtf8();
  QString wipe = box_->text();
  wipe.fill(QChar(u' '));
  box_->setText(wipe);
  box_->clear();
  ScriptPasswordTries::Outcome outcome =
      tries_.Try(std::string_view(typed.constData(), static_cast<size_t>(typed.size())));
  typed.fill('\0');
  if (outcome == ScriptPasswordTries::Outcome::kAccepted) {
    accept();
    return;
  }
  hint_->setText(QString::fromStdString(ScriptPasswordTries::HintFor(outcome)));
  // A cancelled outcome sets the hint and then rejects, so exec returns Rejected just as it does
  // for İptal.
  if (outcome == ScriptPasswordTries::Outcome::kCancelled) {
    reject();
    return;
  }
  box_->setFocus();
}

}  // namespace zeva::gui
