/*
 * Declares the schedule window, which keeps its form widgets as private pointers and exposes them
 * through accessors alongside Run and CurrentFields.
 */
#pragma once

// The Hyper-V schedule window: a modal dialog over ZevaHyperVSchedule. See
// ScheduleFormLogic.h for what it decides.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <map>

#include "HyperVScheduleForm/ScheduleFormLogic.h"
#include "HyperVScheduleForm/qt/HyperVDialog.h"

namespace zeva::hyperv {

class HyperVScheduleWindow : public HyperVDialog {
  Q_OBJECT
 public:
  HyperVScheduleWindow(const std::string& vm, const std::string& target, const std::string& stage,
                       std::string programFolder, Prompts prompts, QWidget* parent = nullptr);

  scheduleform::Fields CurrentFields() const;
  // Every Action has a button because the constructor inserts all five; at() would throw for any
  // other key.
  QPushButton* Button(scheduleform::Action action) const { return buttons_.at(action); }
  QLineEdit* PasswordField() const { return password_; }
  QLineEdit* UserField() const { return user_; }
  QLineEdit* StageField() const { return stage_; }
  QComboBox* FrequencyList() const { return frequency_; }
  QComboBox* WeekdayList() const { return weekday_; }
  QTimeEdit* TimeField() const { return time_; }
  void Run(scheduleform::Action action);

 private:
  std::string programFolder_;
  // Created in the constructor and placed in its layouts, so the dialog's widget tree holds them.
  QLineEdit *vm_, *target_, *stage_, *user_, *password_;
  QComboBox *frequency_, *weekday_;
  QTimeEdit* time_;
  QSpinBox* keep_;
  std::map<scheduleform::Action, QPushButton*> buttons_;
};

}  // namespace zeva::hyperv
