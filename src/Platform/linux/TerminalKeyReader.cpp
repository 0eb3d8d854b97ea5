/*
 * Puts the terminal on standard input into non-canonical, no-echo mode for the life of a reader
 * and passes its bytes, one at a time, to a KeyDecoder that turns them into keys. The saved
 * settings and the earlier handlers sit in globals because the signal handler cannot reach the
 * object. On an ending signal the handler restores the terminal, puts back the earlier handler and
 * raises the signal again. The destructor undoes both the terminal mode and the handlers.
 */
#include "Platform/linux/TerminalKeyReader.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/linux/KeyDecoder.h"

namespace zeva::platform::linux_impl {
namespace {

constexpr int kInput = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Read by the signal handler: the settings to restore and the handlers that
// were there before ours.
struct termios g_savedTerminal;
struct sigaction g_previousActions[kSignalCount];

void RestoreAndResignal(int signal) {
  ::tcsetattr(kInput, TCSANOW, &g_savedTerminal);
  for (int i = 0; i < kSignalCount; ++i) {
    if (kEndingSignals[i] == signal) ::sigaction(signal, &g_previousActions[i], nullptr);
  }
  ::raise(signal);  // delivered with the previous disposition once this handler returns
}

// A negative timeout skips poll and blocks in read. Otherwise poll waits up to timeoutMs, and a
// timeout or a poll error gives nullopt. End of input and read errors also give nullopt, while
// EINTR is retried in both calls.
std::optional<unsigned char> ReadInputByte(int timeoutMs) {
  if (timeoutMs >= 0) {
    struct pollfd input {
      kInput, POLLIN, 0
    };
    int ready;
    do {
      ready = ::poll(&input, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return std::nullopt;
  }
  unsigned char byte;
  for (;;) {
    ssize_t got = ::read(kInput, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;  // end of input, or the terminal went away
  }
}

class TerminalKeyReader : public KeyReader {
 public:
  explicit TerminalKeyReader(const struct termios& saved) : decoder_(ReadInputByte) {
    g_savedTerminal = saved;
    struct sigaction restore {};
    restore.sa_handler = RestoreAndResignal;
    sigemptyset(&restore.sa_mask);
    for (int i = 0; i < kSignalCount; ++i)
      ::sigaction(kEndingSignals[i], &restore, &g_previousActions[i]);

    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
    // VMIN 1 with VTIME 0 makes each read wait for at least one byte and return as soon as one
    // arrives.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(kInput, TCSANOW, &raw);
  }

  ~TerminalKeyReader() override {
    ::tcsetattr(kInput, TCSANOW, &g_savedTerminal);
    for (int i = 0; i < kSignalCount; ++i)
      ::sigaction(kEndingSignals[i], &g_previousActions[i], nullptr);
  }

  Key ReadKey() override { return decoder_.Next(); }

 private:
  KeyDecoder decoder_;
};

}  // namespace

std::unique_ptr<KeyReader> OpenTerminalKeys() {
  struct termios saved {};
  if (!::isatty(kInput) || ::tcgetattr(kInput, &saved) != 0) return nullptr;
  return std::make_unique<TerminalKeyReader>(saved);
}

}  // namespace zeva::platform::linux_impl
