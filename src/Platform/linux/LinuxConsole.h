#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// Standard output and error written unbuffered; keys read from a terminal on
// standard input. Until a window toolkit is there, ShowError writes
// "title: message" to standard error.
class LinuxConsole : public Console {
 public:
  void Out(const std::string& text) override;
  void Err(const std::string& text) override;
  // Null when standard input is not a terminal. REQUIRES: one reader at a time.
  std::unique_ptr<KeyReader> OpenKeys() override;
  bool ErrIsTerminal() override;
  void ShowError(const std::string& title, const std::string& message) override;
};

}  // namespace zeva::platform::linux_impl
