#pragma once

// What the two Hyper-V windows share: the program runner, the stamped output
// box, the action buttons disabled while a program runs, and the close that
// is refused meanwhile.

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "HyperVScheduleForm/qt/Prompts.h"
#include "HyperVScheduleForm/qt/ScriptRunner.h"

namespace zeva::hyperv {

class HyperVDialog : public QDialog {
  Q_OBJECT
 public:
  QPlainTextEdit* OutputBox() const { return output_; }
  bool Running() const { return runner_->running(); }
  void reject() override;

 signals:
  void runFinished();

 protected:
  HyperVDialog(Prompts prompts, ScriptRunner::Texts texts, std::string closeRefused, QWidget* parent);
  // The output box, added last to `layout` so that it fills the rest.
  QPlainTextEdit* MakeOutput(bool wrap);
  void Write(const QString& text);
  void StartProgram(const std::string& hostProgram, const std::vector<std::string>& arguments,
                    const std::string& input);
  void closeEvent(QCloseEvent* event) override;

  Prompts prompts_;
  std::vector<QPushButton*> actionButtons_;

 private:
  void SetButtonsEnabled(bool enabled);

  std::string closeRefused_;
  QPlainTextEdit* output_ = nullptr;
  ScriptRunner* runner_;
};

}  // namespace zeva::hyperv
