#pragma once

#include <string>
#include <vector>

namespace zeva::platform {
class Desktop;
}

namespace zeva::Program {

enum ExitCode { kSuccess = 0, kFailure = 1, kUsage = 2, kAccessRefused = 5 };

// What the window mode needs of the window toolkit. The windowed executable
// provides it (qt/QtWindowToolkit); the console one has none, and its window
// mode ends on the error path.
class WindowToolkit {
 public:
  virtual ~WindowToolkit() = default;
  virtual platform::Desktop& Desktop() = 0;
  // Visual styles and text rendering; before the first window.
  virtual void Start() = 0;
  // AdminAccess.RequireLogin without an owner window.
  virtual bool RequireLogin() = 0;
  // Runs MainForm(useExternalTray) until it closes.
  virtual void RunMainForm(bool useExternalTray) = 0;
  // The error path's message box.
  virtual void ShowError(const std::string& title, const std::string& message) = 0;
};

// The one entry of both executables. `windowed` is the graphical build, which
// has no console: its console commands stop at the password prompt.
// `toolkit`, when given, runs the window mode.
int Main(const std::vector<std::string>& args, bool windowed, WindowToolkit* toolkit = nullptr);

}  // namespace zeva::Program
