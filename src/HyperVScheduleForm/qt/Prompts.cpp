/*
 * Builds the default prompts: an information box for messages, and a Yes/No warning box whose
 * default button is No.
 */
#include "HyperVScheduleForm/qt/Prompts.h"

#include <QMessageBox>

namespace zeva::hyperv {

Prompts Prompts::Default() {
  Prompts p;
  p.message = [](QWidget* parent, const std::string& text) {
    QMessageBox::information(parent, QString(), QString::fromStdString(text), QMessageBox::Ok);
  };
  p.confirm = [](QWidget* parent, const std::string& text, const std::string& title) {
    return QMessageBox::warning(parent, QString::fromStdString(title), QString::fromStdString(text),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
  };
  // The default gate always returns false, so Run stops there unless a caller supplies its own
  // gate.
  p.passwordGate = [](QWidget*) { return false; };
  return p;
}

}  // namespace zeva::hyperv
