#pragma once

// The password window of AdminAccess: a fixed 425 x 235 dialog with a
// purple header band, a masked box of at most 256 characters, an error line
// with LockMessage after each failed try, "Giriş Yap" (Enter) and "İptal"
// (Esc). The lockout is the AdminAccess object's, shared with every other
// entry of the process.

#include <QDialog>
#include <functional>

#include "AdminAccess/AdminAccess.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zeva::gui {

class PasswordWindow : public QDialog {
  Q_OBJECT
 public:
  PasswordWindow(AdminAccess& access, QWidget* owner);

  QLineEdit* PasswordBox() const { return box_; }
  QLabel* ErrorLine() const { return error_; }
  QPushButton* LoginButton() const { return login_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void TryLogin();

  AdminAccess& access_;
  QLineEdit* box_;
  QLabel* error_;
  QPushButton* login_;
  QPushButton* cancel_;
};

// AdminAccess.RequireLogin(owner): true only for a correct password; false
// when cancelled. Modal to `owner`, or stand-alone and centred on the screen
// without one.
bool RequireLogin(QWidget* owner, AdminAccess& access = AdminAccess::Process());

// Tests: replaces the window for every RequireLogin call of the process
// (null restores it). The function gets the owner and answers the login.
void SetLoginOverride(std::function<bool(QWidget*)> login);

}  // namespace zeva::gui
