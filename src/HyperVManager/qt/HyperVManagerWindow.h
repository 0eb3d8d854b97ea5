#pragma once

// The Hyper-V manager window: a modal dialog over ZevaHyperV, from which the
// schedule window opens. See ManagerLogic.h for what it decides.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <map>

#include "HyperVManager/ManagerLogic.h"
#include "HyperVScheduleForm/qt/HyperVDialog.h"

namespace zeva::hyperv {

class HyperVManagerWindow : public HyperVDialog {
  Q_OBJECT
 public:
  // `programFolder` holds ZevaHyperV and ZevaHyperVSchedule (Windows form).
  HyperVManagerWindow(std::string programFolder, Prompts prompts, QWidget* parent = nullptr);

  manager::Fields CurrentFields() const;
  QLineEdit* Field(const char* label) const { return fields_.at(label); }
  QPushButton* Button(manager::Action action) const { return buttons_.at(action); }
  QPushButton* ScheduleButton() const { return schedule_; }
  void Run(manager::Action action);
  void OpenSchedule();

  // Opens the schedule window modally; replaceable so tests see the call.
  std::function<void(const manager::Fields&)> openScheduleWindow;

 private:
  std::string programFolder_;
  std::map<std::string, QLineEdit*> fields_;
  std::map<manager::Action, QPushButton*> buttons_;
  QPushButton* schedule_;
};

}  // namespace zeva::hyperv
