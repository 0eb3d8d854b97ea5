/*
 * Builds the three wizard windows with fixed sizes and absolute geometry, and centres each on the
 * primary screen once its size is set. The password and welcome dialogs accept or reject only
 * through their two buttons, and QtWizardUi reads the result from exec. The busy window holds a
 * moving bar and a line label that SetLine updates, and it refuses every way of closing.
 */
#include "installer/qt/WizardWindows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "AdminAccess/qt/ProductIcon.h"

namespace zeva::setup {
namespace {

// A fixed-size dialog with a title and a close button only; no minimise or maximise buttons are
// requested.
constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

}  // namespace

// Centres using the window's own rect, so it must be called after setFixedSize. With no primary
// screen the window stays where it is.
void CentreOnScreen(QWidget* window) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
}

PasswordPrompt::PasswordPrompt() : QDialog(nullptr, kFixedDialog) {
  setWindowTitle(QStringLiteral("Zeva Bilgisayar Yedekleme - Yetkili Girişi"));
  setFixedSize(440, 215);
  setFont(QFont(QStringLiteral("Segoe UI"), 9));

  auto* label = new QLabel(QStringLiteral("Kurulum için yönetici şifresi"), this);
  label->setGeometry(24, 28, 392, 22);
  box_ = new QLineEdit(this);
  box_->setEchoMode(QLineEdit::Password);
  box_->setGeometry(24, 58, 392, 28);

  login_ = new QPushButton(QStringLiteral("Giriş Yap"), this);
  login_->setGeometry(208, 150, 100, 32);
  // As the default button, Enter in the password box accepts the dialog, just as a click does.
  login_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("İptal"), this);
  cancel_->setGeometry(316, 150, 100, 32);
  connect(login_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  box_->setFocus();
  CentreOnScreen(this);
}

WelcomeDialog::WelcomeDialog(const QString& logoPath) : QDialog(nullptr, kFixedDialog) {
  setWindowTitle(QStringLiteral("Zeva Bilgisayar Yedekleme - Hyper-V Sürümü 2.1.5"));
  setFixedSize(640, 310);
  setAutoFillBackground(true);
  setStyleSheet(QStringLiteral("QDialog { background: rgb(250, 249, 252); }"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));

  auto* band = new QLabel(this);
  band->setGeometry(0, 0, 640, 100);
  band->setStyleSheet(QStringLiteral("background: rgb(54, 18, 102);"));

  // A missing or unreadable file gives a null pixmap, which leaves hasLogo_ false and the title at
  // x 20. With a logo, the title moves to x 104, past the 72-pixel image at x 16. The title width
  // is 640 minus its left edge minus a 16-pixel margin: 520 with the logo, 604 without.
  QPixmap logo = gui::ReadImage(logoPath.toStdString());
  int titleLeft = 20;
  if (!logo.isNull()) {
    auto* image = new QLabel(band);
    image->setGeometry(16, 15, 72, 70);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(logo.scaled(72, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    hasLogo_ = true;
    titleLeft = 104;
  }
  auto* title = new QLabel(QStringLiteral("Zeva Bilgisayar Yedekleme 2.1.5 - Hyper-V Sürümü"), band);
  title->setGeometry(titleLeft, 0, 640 - titleLeft - 16, 100);
  title->setFont(QFont(QStringLiteral("Segoe UI"), 14, QFont::Bold));
  title->setWordWrap(true);  // a wider fallback font than Segoe UI still fits
  title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

  auto* text = new QLabel(
      QStringLiteral("Dosya/NAS yedekleme + Hyper-V yedeği/kurtarma + otomatik günlük/haftalık "
                     "zamanlama + SHA-256. Windows Server 2016+ Hyper-V üzerinde pilot test içindir."),
      this);
  text->setGeometry(24, 122, 592, 80);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  start_ = new QPushButton(QStringLiteral("Kurulumu Başlat"), this);
  start_->setGeometry(368, 250, 140, 34);
  start_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Vazgeç"), this);
  cancel_->setGeometry(516, 250, 100, 34);
  connect(start_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  CentreOnScreen(this);
}

// Unlike the other dialogs it has no close-button hint. Together with the ignored close event and
// the empty reject, neither the title bar, Escape nor a close request can close it.
BusyWindow::BusyWindow() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Zeva Bilgisayar Yedekleme - Kurulum"));
  setFixedSize(560, 150);
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  auto* label = new QLabel(
      QStringLiteral("Kurulum sürüyor. Programlar derlenip kuruluyor; bu birkaç dakika sürebilir."),
      this);
  label->setGeometry(20, 16, 520, 22);
  auto* bar = new QProgressBar(this);
  bar->setRange(0, 0);  // no known end: a moving bar
  bar->setGeometry(20, 48, 520, 20);
  line_ = new QLabel(this);
  line_->setGeometry(20, 82, 520, 48);
  line_->setWordWrap(true);
  line_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  line_->setStyleSheet(QStringLiteral("color: rgb(80, 80, 80);"));
  CentreOnScreen(this);
}

// A line over 200 characters keeps its first 200 plus an ellipsis, 201 in all; a line of exactly
// 200 is shown whole.
void BusyWindow::SetLine(const QString& line) {
  // One long line of a compiler must not grow the window.
  line_->setText(line.size() > 200 ? line.left(200) + QStringLiteral("…") : line);
}

QString BusyWindow::Line() const { return line_->text(); }

// Every close event is ignored, so only the hide called by RunBusy takes the window away.
void BusyWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace zeva::setup
