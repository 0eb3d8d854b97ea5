#pragma once

// The Hyper-V schedule window: a modal dialog over ZevaHyperVSchedule. See
// ScheduleFormLogic.h for what it decides.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <map>

#include "HyperVScheduleForm/ScheduleFormLogic.h"
#include "HyperVScheduleForm/qt/Prompts.h"
#include "HyperVScheduleForm/qt/ScriptRunner.h"

namespace zeva::hyperv {

class HyperVScheduleWindow : public QDialog {
  Q_OBJECT
 public:
  HyperVScheduleWindow(const std::string& vm, const std::string& target, const std::string& stage,
                       std::string programFolder, Prompts prompts, QWidget* parent = nullptr);

  scheduleform::Fields CurrentFields() const;
  QPushButton* Button(scheduleform::Action action) const { return buttons_.at(action); }
  QPlainTextEdit* OutputBox() const { return output_; }
  QLineEdit* PasswordField() const { return password_; }
  QLineEdit* UserField() const { return user_; }
  QLineEdit* StageField() const { return stage_; }
  QComboBox* FrequencyList() const { return frequency_; }
  QComboBox* WeekdayList() const { return weekday_; }
  QTimeEdit* TimeField() const { return time_; }
  bool Running() const { return runner_->running(); }
  void Run(scheduleform::Action action);

 signals:
  void actionFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
 public:
  void reject() override;

 private:
  void Write(const QString& text);
  void SetButtonsEnabled(bool enabled);

  std::string programFolder_;
  Prompts prompts_;
  QLineEdit *vm_, *target_, *stage_, *user_, *password_;
  QComboBox *frequency_, *weekday_;
  QTimeEdit* time_;
  QSpinBox* keep_;
  QPlainTextEdit* output_;
  std::map<scheduleform::Action, QPushButton*> buttons_;
  ScriptRunner* runner_;
};

}  // namespace zeva::hyperv
