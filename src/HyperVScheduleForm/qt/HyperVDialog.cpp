/*
 * A base dialog that runs one program at a time through a ScriptRunner and echoes its lines, each
 * stamped with the current time, into the output box. StartProgram disables every action button,
 * and the runner's finished signal re-enables them and emits runFinished. While the runner reports
 * running, Escape and user-initiated closes are refused with a message.
 */
#include "HyperVScheduleForm/qt/HyperVDialog.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTime>

#include "HyperVBackup/HyperVText.h"

namespace zeva::hyperv {

HyperVDialog::HyperVDialog(Prompts prompts, ScriptRunner::Texts texts, std::string closeRefused, QWidget* parent)
    : QDialog(parent), prompts_(std::move(prompts)), closeRefused_(std::move(closeRefused)) {
  runner_ = new ScriptRunner(std::move(texts), this);
  // Lines that arrive after the window is gone are dropped.
  QPointer<HyperVDialog> self(this);
  connect(runner_, &ScriptRunner::line, this, [self](const QString& text) {
    if (self) self->Write(text);
  });
  connect(runner_, &ScriptRunner::finished, this, [this] {
    SetButtonsEnabled(true);
    emit runFinished();
  });
}

// This must be called before Write, which appends to output_ without a null check. Passing wrap
// false also turns on the horizontal scroll bar.
QPlainTextEdit* HyperVDialog::MakeOutput(bool wrap) {
  output_ = new QPlainTextEdit();
  output_->setReadOnly(true);
  output_->setFont(QFont("Consolas", 9));
  output_->setStyleSheet("background: white;");
  output_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (!wrap) {
    output_->setLineWrapMode(QPlainTextEdit::NoWrap);
    output_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  return output_;
}

void HyperVDialog::Write(const QString& text) {
  QTime now = QTime::currentTime();
  output_->appendPlainText(
      QString::fromStdString(StampedLine(now.hour(), now.minute(), now.second(), text.toStdString())));
}

void HyperVDialog::StartProgram(const std::string& hostProgram, const std::vector<std::string>& arguments,
                                const std::string& input) {
  QStringList list;
  for (const auto& a : arguments) list << QString::fromStdString(a);
  SetButtonsEnabled(false);
  runner_->Start(QString::fromStdString(hostProgram), list, input);
}

void HyperVDialog::SetButtonsEnabled(bool enabled) {
  for (auto* button : actionButtons_) button->setEnabled(enabled);
}

// Only spontaneous closes, those coming from the window system, are refused while running; a close
// requested by code still goes through.
void HyperVDialog::closeEvent(QCloseEvent* event) {
  if (runner_->running() && event->spontaneous()) {
    prompts_.message(this, closeRefused_);
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// reject is refused whenever a run is in progress, whatever triggered it.
void HyperVDialog::reject() {
  if (runner_->running()) {
    prompts_.message(this, closeRefused_);
    return;
  }
  QDialog::reject();
}

}  // namespace zeva::hyperv
