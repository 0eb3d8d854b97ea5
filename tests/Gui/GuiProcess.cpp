// A window program or a tray agent for the two-process tests: the product's
// own window mode (Program::Main with the Qt toolkit) and tray agent, driven
// by lines on stdin and reporting on stdout. Only the hands are replaced: the
// password is typed into the real password window from a stdin line, and
// "open" triggers the tray menu's own "Programı Aç" entry.
//   GuiProcess window  prints "password?" at each login, then "login ok" or
//                      "login refused"; "shown" / "hidden" when the main
//                      window changes; reads "close" (the window's close box).
//   GuiProcess tray    reads "open"; prints "opened" once the open has ended.

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AdminAccess/qt/MessageBox.h"
#include "AdminAccess/qt/PasswordWindow.h"
#include "MainForm/qt/MainWindow.h"
#include "Platform/Desktop.h"
#include "Program/Program.h"
#include "Program/qt/QtWindowToolkit.h"
#include "TrayAgent/qt/TrayAgentApp.h"

namespace {

using namespace zeva;

// Unbuffered, as the login and the stdin notifier share the descriptor.
std::optional<std::string> ReadLine() {
  std::string line;
  char c = 0;
  for (;;) {
    ssize_t got = ::read(0, &c, 1);
    if (got <= 0) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line += c;
  }
}

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// Calls `command` with each stdin line; the process ends when stdin closes.
void OnEachLine(std::function<void(const std::string&)> command) {
  auto* input = new QSocketNotifier(0, QSocketNotifier::Read, qApp);
  QObject::connect(input, &QSocketNotifier::activated, qApp, [input, command] {
    std::optional<std::string> line = ReadLine();
    if (!line) {
      input->setEnabled(false);
      QApplication::exit(0);
      return;
    }
    command(*line);
  });
}

gui::MainWindow* TheWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<gui::MainWindow*>(widget)) return window;
  }
  return nullptr;
}

void WatchTheWindow() {
  auto* timer = new QTimer(qApp);
  auto shown = std::make_shared<std::optional<bool>>();
  QObject::connect(timer, &QTimer::timeout, qApp, [shown] {
    gui::MainWindow* window = TheWindow();
    if (window == nullptr || *shown == window->isVisible()) return;
    *shown = window->isVisible();
    Say(**shown ? "shown" : "hidden");
  });
  timer->start(50);
  OnEachLine([](const std::string& line) {
    if (line != "close") return;
    if (gui::MainWindow* window = TheWindow()) window->close();
  });
}

bool TypedLogin(QWidget* owner) {
  static bool watching = false;
  if (!watching) {
    watching = true;
    WatchTheWindow();
  }
  Say("password?");
  gui::PasswordWindow window(AdminAccess::Process(), owner);
  window.show();
  window.PasswordBox()->setText(QString::fromStdString(ReadLine().value_or("")));
  window.LoginButton()->click();
  const bool accepted = window.result() == QDialog::Accepted;
  Say(accepted ? "login ok" : "login refused");
  return accepted;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  gui::MessageBox::SetTesting(true);
  if (mode == "window") {
    gui::SetLoginOverride(TypedLogin);
    gui::QtWindowToolkit toolkit(argc, argv, platform::DefaultDesktop());
    return Program::Main({}, true, &toolkit);
  }
  if (mode == "tray") {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    gui::TrayAgentApp agent(platform::DefaultDesktop());
    QObject::connect(&agent, &gui::TrayAgentApp::OpenFinished, [] { Say("opened"); });
    OnEachLine([&agent](const std::string& line) {
      if (line == "open") agent.Entry(QStringLiteral("Programı Aç"))->trigger();
    });
    return QApplication::exec();
  }
  std::fprintf(stderr, "usage: GuiProcess window|tray\n");
  return 2;
}
