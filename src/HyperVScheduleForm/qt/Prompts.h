#pragma once

// The questions a Hyper-V window asks: plain messages, Yes/No confirmations
// with a warning icon, and the administrator password gate. The defaults are
// message boxes; tests and the main window give their own.

#include <QWidget>
#include <functional>
#include <string>

namespace zeva::hyperv {

struct Prompts {
  std::function<void(QWidget*, const std::string&)> message;
  std::function<bool(QWidget*, const std::string& text, const std::string& title)> confirm;
  // True when the administrator passed the password gate.
  std::function<bool(QWidget*)> passwordGate;

  // Message boxes; a gate that refuses until one is given.
  static Prompts Default();
};

}  // namespace zeva::hyperv
