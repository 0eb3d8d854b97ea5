#pragma once

// The window front end of the maintenance steps' password dialog: a fixed
// 420 x 215 dialog centred on the screen, a masked box without a length
// limit, a dark red hint line, "Giriş Yap" (Enter) and "İptal" (Esc). Five
// wrong tries close it as cancelled.

#include <QDialog>

#include "AdminAccess/ScriptPassword.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zeva::gui {

class ScriptPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ScriptPasswordDialog(const AdminAccess& access);

  QLineEdit* PasswordBox() const { return box_; }
  QLabel* HintLine() const { return hint_; }
  QPushButton* LoginButton() const { return login_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void TryLogin();

  ScriptPasswordTries tries_;
  QLineEdit* box_;
  QLabel* hint_;
  QPushButton* login_;
  QPushButton* cancel_;
};

}  // namespace zeva::gui
