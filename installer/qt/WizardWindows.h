#pragma once

// The setup wizard's windows: the password dialog of Auth (440 x 215), the
// welcome dialog (640 x 310, with the logo band) and the busy window shown
// while the build and install steps run.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zeva::setup {

// One try: "Kurulum için yönetici şifresi", a masked box, "Giriş Yap"
// (default, closes positively) and "İptal".
class PasswordPrompt : public QDialog {
  Q_OBJECT
 public:
  PasswordPrompt();
  QLineEdit* PasswordBox() const { return box_; }
  QPushButton* LoginButton() const { return login_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QLineEdit* box_;
  QPushButton* login_;
  QPushButton* cancel_;
};

class WelcomeDialog : public QDialog {
  Q_OBJECT
 public:
  // The logo shows only when `logoPath` can be read.
  explicit WelcomeDialog(const QString& logoPath);
  QPushButton* StartButton() const { return start_; }
  QPushButton* CancelButton() const { return cancel_; }
  bool HasLogo() const { return hasLogo_; }

 private:
  QPushButton* start_;
  QPushButton* cancel_;
  bool hasLogo_ = false;
};

// Shows that setup is at work, with the latest line of the steps. It cannot
// be closed by the user: the steps cannot be stopped halfway safely.
class BusyWindow : public QDialog {
  Q_OBJECT
 public:
  BusyWindow();
  void SetLine(const QString& line);
  QString Line() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}

 private:
  QLabel* line_;
};

// Centres a top-level window on the primary screen.
void CentreOnScreen(QWidget* window);

}  // namespace zeva::setup
