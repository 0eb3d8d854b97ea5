/*
 * Reads a password from the controlling terminal with echo off, or one line from standard input,
 * and wipes secrets from strings. The saved terminal settings and the echo-off flag are shared
 * with a signal handler, so an interrupted prompt still restores echo before the process ends.
 */
#include "PasswordInput.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>

namespace zeva::tools {
namespace {

// Opened on the first prompt and kept open, so the second prompt reuses it.
int g_tty = -1;
termios g_saved{};
// Read inside the signal handler, hence volatile sig_atomic_t.
volatile sig_atomic_t g_echoOff = 0;

// Restores only when echo was turned off and then clears the flag, so a second call from the
// handler or the normal path does nothing.
void RestoreEcho() {
  if (g_echoOff) {
    tcsetattr(g_tty, TCSAFLUSH, &g_saved);
    g_echoOff = 0;
  }
}

// An interrupted prompt must not leave the administrator's terminal silent.
void OnSignal(int signal) {
  RestoreEcho();
  // Resets to the default action and raises the signal again, so the process still ends as that
  // signal normally ends it.
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void StripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

}  // namespace

void Wipe(std::string& secret) {
  OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

std::optional<std::string> ReadHiddenLine(const std::string& prompt) {
  if (g_tty < 0) g_tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (g_tty < 0 || tcgetattr(g_tty, &g_saved) != 0) return std::nullopt;

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGHUP, OnSignal);
  termios hidden = g_saved;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still echoes the newline, so the cursor moves to the next line after the hidden input.
  hidden.c_lflag |= ECHONL;
  if (write(g_tty, prompt.data(), prompt.size()) < 0 || tcsetattr(g_tty, TCSAFLUSH, &hidden) != 0) {
    return std::nullopt;
  }
  g_echoOff = 1;

  std::string line;
  line.reserve(4096);  // no reallocation, so no unwiped copy of the password
  char c;
  for (;;) {
    ssize_t n = read(g_tty, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n' || c == '\r') break;
    // Characters past the reserved capacity of 4096 are dropped rather than growing the buffer.
    if (line.size() < line.capacity()) line.push_back(c);
  }
  OPENSSL_cleanse(&c, sizeof c);
  RestoreEcho();
  return line;
}

std::optional<std::string> ReadStdinLine() {
  std::string line;
  line.reserve(4096);
  // Fails only when nothing was read; a last line without a newline is still returned.
  if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
  StripLineEnd(line);
  return line;
}

}  // namespace zeva::tools
