#include "Platform/linux/LinuxConsole.h"

#include <unistd.h>

#include "Platform/linux/FileIo.h"
#include "Platform/linux/TerminalKeyReader.h"

namespace zeva::platform::linux_impl {

// Output is best effort: a closed or full stream must not end the command.
void LinuxConsole::Out(const std::string& text) { WriteAll(1, text.data(), text.size()); }

void LinuxConsole::Err(const std::string& text) { WriteAll(2, text.data(), text.size()); }

std::unique_ptr<KeyReader> LinuxConsole::OpenKeys() { return OpenTerminalKeys(); }

bool LinuxConsole::ErrIsTerminal() { return ::isatty(2) == 1; }

void LinuxConsole::ShowError(const std::string& title, const std::string& message) {
  Err(title + ": " + message + "\n");
}

}  // namespace zeva::platform::linux_impl
