/*
 * Provides the window toolkit with Qt Widgets. Start creates the single QApplication lazily, and
 * the password window and main window need it to exist. ShowError calls Start itself, so the error
 * box can appear even when the window mode failed before starting.
 */
#include "Program/qt/QtWindowToolkit.h"

#include <QStyleFactory>

#include "AdminAccess/qt/MessageBox.h"
#include "AdminAccess/qt/PasswordWindow.h"
#include "MainForm/qt/MainWindow.h"

namespace zeva::gui {

QtWindowToolkit::QtWindowToolkit(int& argc, char** argv, platform::Desktop& desktop)
    : argc_(argc), argv_(argv), desktop_(desktop) {}

QtWindowToolkit::~QtWindowToolkit() = default;

void QtWindowToolkit::Start() {
  // Returns early when an application object already exists, including one made elsewhere, so
  // repeated calls such as ShowError's create no second one.
  if (app_ || QApplication::instance()) return;
  app_ = std::make_unique<QApplication>(argc_, argv_);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Closing the window only hides it: the process ends with the exit command.
  QApplication::setQuitOnLastWindowClosed(false);
}

bool QtWindowToolkit::RequireLogin() { return gui::RequireLogin(nullptr); }

void QtWindowToolkit::RunMainForm(bool useExternalTray) {
  MainWindow window(useExternalTray, desktop_);
  window.show();
  // exec returns only when the application quits; closing the window alone does not end it,
  // because quitting on the last window's close is turned off.
  QApplication::exec();
}

void QtWindowToolkit::ShowError(const std::string& title, const std::string& message) {
  Start();
  MessageBox::Show(nullptr, MessageBox::Icon::kError, QString::fromStdString(title),
                   QString::fromStdString(message));
}

}  // namespace zeva::gui
