#pragma once

// The window toolkit of the windowed executable: Qt Widgets in the Fusion
// style, the password window and the main window.

#include <QApplication>
#include <memory>

#include "Program/Program.h"

namespace zeva::gui {

class QtWindowToolkit : public Program::WindowToolkit {
 public:
  // `argc`/`argv` must outlive the toolkit (QApplication keeps them).
  QtWindowToolkit(int& argc, char** argv, platform::Desktop& desktop);
  ~QtWindowToolkit() override;

  platform::Desktop& Desktop() override { return desktop_; }
  void Start() override;
  bool RequireLogin() override;
  void RunMainForm(bool useExternalTray) override;
  void ShowError(const std::string& title, const std::string& message) override;

 private:
  int& argc_;
  char** argv_;
  platform::Desktop& desktop_;
  std::unique_ptr<QApplication> app_;
};

}  // namespace zeva::gui
