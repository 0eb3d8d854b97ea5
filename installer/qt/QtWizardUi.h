#pragma once

// The wizard's dialogs in Qt Widgets (a QApplication must exist).

#include <mutex>

#include "installer/WizardFlow.h"
#include "installer/qt/WizardWindows.h"

namespace zeva::setup {

class QtWizardUi : public WizardUi {
 public:
  std::optional<std::string> AskPassword() override;
  bool Welcome(const std::string& logoPath) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  void Box(const std::string& caption, const std::string& text) override;
  void RunBusy(const std::function<void()>& work) override;
  void ShowLine(const std::string& line) override;

 private:
  std::mutex guard_;
  BusyWindow* busy_ = nullptr;  // while RunBusy runs
};

}  // namespace zeva::setup
