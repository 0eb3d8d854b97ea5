/*
 * Shows the wizard's dialogs modally through exec, and runs the busy phase as a worker thread
 * alongside a local event loop. RunBusy publishes its window in busy_ under guard_, so that
 * ShowLine, called from the worker, can queue text to it.
 */
#include "installer/qt/QtWizardUi.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <exception>
#include <thread>

namespace zeva::setup {

std::optional<std::string> QtWizardUi::AskPassword() {
  PasswordPrompt prompt;
  const bool accepted = prompt.exec() == QDialog::Accepted;
  // The text leaves the box at once, whatever the answer.
  QString text = prompt.PasswordBox()->text();
  QByteArray bytes = text.toUtf8();
  text.fill(QChar(u' '));
  prompt.PasswordBox()->setText(text);
  prompt.PasswordBox()->clear();
  std::optional<std::string> typed;
  if (accepted) typed = std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
  bytes.fill('\0');
  return typed;
}

bool QtWizardUi::Welcome(const std::string& logoPath) {
  WelcomeDialog dialog(QString::fromStdString(logoPath));
  return dialog.exec() == QDialog::Accepted;
}

bool QtWizardUi::Confirm(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No);
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Evet"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Hayır"));
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void QtWizardUi::Box(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("Tamam"));
  box.exec();
}

void QtWizardUi::RunBusy(const std::function<void()>& work) {
  BusyWindow window;
  {
    std::lock_guard<std::mutex> lock(guard_);
    busy_ = &window;
  }
  window.show();
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // The quit is queued to the GUI thread. If the worker ends before loop.exec starts, the posted
    // quit still runs once the loop does, so exec cannot wait forever.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  {
    std::lock_guard<std::mutex> lock(guard_);
    // busy_ is cleared under the lock before the window is destroyed. A late ShowLine then finds
    // nullptr rather than a dead window. The join above keeps the lambda's captured locals alive
    // until the worker is done.
    busy_ = nullptr;
  }
  window.hide();
  if (failure) std::rethrow_exception(failure);
}

void QtWizardUi::ShowLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(guard_);
  if (busy_ == nullptr) return;
  QString text = QString::fromStdString(line);
  BusyWindow* window = busy_;
  // The label is changed on the GUI thread through a queued call, because the worker thread must
  // not touch widgets.
  QMetaObject::invokeMethod(window, [window, text] { window->SetLine(text); }, Qt::QueuedConnection);
}

}  // namespace zeva::setup
