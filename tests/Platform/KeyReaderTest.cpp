/*
 * Tests LinuxConsole's key reader on a real pseudo-terminal, and KeyDecoder on an in-memory byte
 * source. TerminalChild forks a child with forkpty. The child opens keys, writes '!' to the report
 * pipe, and reads keys until Enter. It then writes one line of key tokens, adding "|restored" only
 * if echo and canonical mode are back on its stdin. Describe turns each Key into a short token, so
 * a whole expected sequence reads as one string.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "Platform/linux/KeyDecoder.h"
#include "Platform/linux/LinuxConsole.h"

namespace zeva::platform::linux_impl {
namespace {

// "?" covers any kind value the switch does not name.
std::string Describe(const Key& key) {
  switch (key.kind) {
    case Key::Kind::kCharacter:
      return "C:" + key.text;
    case Key::Kind::kEnter:
      return "E";
    case Key::Kind::kBackspace:
      return "B";
    case Key::Kind::kOther:
      return "O";
  }
  return "?";
}

// True only if tcgetattr succeeds and both ECHO and ICANON are set, which is the cooked mode a key
// reader must switch off and give back.
bool EchoAndLinesOn(int fd) {
  struct termios t {};
  return ::tcgetattr(fd, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

// A child on a pseudo-terminal reads keys until Enter and reports them, one
// line, through `report`; then "|restored" when the terminal is back as it was.
struct TerminalChild {
  int master = -1;
  pid_t pid = -1;
  int report = -1;

  // The pipe exists before forkpty, so parent and child share it. Each side closes the end it does
  // not use, so Result reads end of file once the child exits.
  TerminalChild() {
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe");
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty");
    if (pid == 0) {
      ::close(channel[0]);
      // RunChild never returns, so the child never reaches the parent's code below.
      RunChild(channel[1]);
    }
    ::close(channel[1]);
    report = channel[0];
  }
  // pid is still positive only if WaitStatus was never called. The child is then killed and
  // reaped, so no process outlives the test.
  ~TerminalChild() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (master >= 0) ::close(master);
    ::close(report);
  }

  // The console sits in its own block, so its key reader is destroyed, and the terminal given
  // back, before fd 0, the pty's slave side, is checked. Exit code 2 means no key reader could be
  // opened.
  [[noreturn]] static void RunChild(int out) {
    std::string line;
    {
      LinuxConsole console;
      auto keys = console.OpenKeys();
      if (!keys) ::_exit(2);
      // '!' tells the parent the reader is set up, so bytes typed after it are read as keys and
      // not echoed or held as a line.
      [[maybe_unused]] ssize_t ready = ::write(out, "!", 1);
      for (;;) {
        Key key = keys->ReadKey();
        line += (line.empty() ? "" : " ") + Describe(key);
        if (key.kind == Key::Kind::kEnter) break;
      }
    }
    if (EchoAndLinesOn(0)) line += "|restored";
    [[maybe_unused]] ssize_t n = ::write(out, line.data(), line.size());
    ::_exit(0);
  }

  bool WaitReady() {
    char c = 0;
    return ::read(report, &c, 1) == 1 && c == '!';
  }
  void Type(const std::string& bytes) {
    [[maybe_unused]] ssize_t n = ::write(master, bytes.data(), bytes.size());
  }
  // Reads until the child's write end closes at its exit, gathering the one report line.
  std::string Result() {
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(report, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<size_t>(got));
    return text;
  }
  int WaitStatus() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Clearing pid stops the destructor from killing a child that has already been reaped.
    pid = -1;
    return status;
  }
};

// Each case gets a new child and types raw bytes ending in \r or \n. The expected tokens are
// followed by "|restored", because the terminal must be back in cooked mode after Enter.
TEST(TerminalKeys, KeysAreDecodedOneByOneWithoutEcho) {
  struct Case {
    const char* what;
    std::string typed;
    std::string keys;
  } cases[] = {
      {"letters, backspace, arrow key",
       "a\xC3\xA7\x7F"
       "b\x1B[D\r",
       "C:a C:ç B C:b O E"},
      {"both backspace codes, line feed", "x\x08y\x7F\n", "C:x B C:y B E"},
      {"escape sequences with parameters", "\x1B[1;5C\x1B[3~\x1BOP\x1B[200~k\r", "O O O O C:k E"},
      {"control characters", std::string("\x01\t\x00z\r", 5), "O O O C:z E"},
      {"three and four byte characters", "\xE2\x82\xAC\xF0\x9F\x98\x80İ\r", "C:€ C:😀 C:İ E"},
      {"malformed UTF-8 costs no following key", "\xC3(\xFF\xE0\x80q\r", "O C:( O O O C:q E"},
  };
  for (const auto& c : cases) {
    TerminalChild child;
    ASSERT_TRUE(child.WaitReady()) << c.what;
    child.Type(c.typed);
    EXPECT_EQ(child.Result(), c.keys + "|restored") << c.what;
    EXPECT_EQ(child.WaitStatus(), 0) << c.what;
  }
}

// The source returns nullopt once the bytes run out, and the decoder must then report Enter. A key
// cut off by the end gives one O first.
TEST(KeyDecoderInput, EndOfInputCountsAsEnter) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"plain end", "ab", "C:a C:b E"},
      {"escape key alone", "\x1B", "O E"},
      {"sequence cut short", "\x1B[1;", "O E"},
      {"character cut short", "\xC4", "O E"},
  };
  for (const auto& c : cases) {
    size_t next = 0;
    // The int argument is ignored. Each call hands out the next byte.
    KeyDecoder decoder([&](int) -> std::optional<unsigned char> {
      if (next == c.bytes.size()) return std::nullopt;
      return static_cast<unsigned char>(c.bytes[next++]);
    });
    std::string line;
    Key key;
    do {
      key = decoder.Next();
      line += (line.empty() ? "" : " ") + Describe(key);
    } while (key.kind != Key::Kind::kEnter && line.size() < 100);
    EXPECT_EQ(line, c.keys) << c.what;
    EXPECT_EQ(decoder.Next().kind, Key::Kind::kEnter) << c.what;  // and stays so
  }
}

TEST(TerminalKeys, InterruptWhileReadingRestoresTheTerminal) {
  TerminalChild child;
  ASSERT_TRUE(child.WaitReady());
  child.Type("giz\x03");  // Ctrl+C: the terminal sends SIGINT
  int status = child.WaitStatus();
  // The child must die from the SIGINT itself, not exit.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  // Terminal settings belong to the pty, so the master side shows what the child's reader restored
  // before it died.
  EXPECT_TRUE(EchoAndLinesOn(child.master));
}

// With stdin on /dev/null and then on a pipe, OpenKeys must return null. The original stdin is
// kept in `saved` and put back afterwards.
TEST(TerminalKeys, RedirectedInputGivesNoKeyReader) {
  int saved = ::dup(0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  struct Source {
    const char* what;
    int fd;
  } sources[] = {{"/dev/null", ::open("/dev/null", O_RDONLY)}, {"pipe", pipeEnds[0]}};
  LinuxConsole console;
  for (const auto& s : sources) {
    ::dup2(s.fd, 0);
    EXPECT_EQ(console.OpenKeys(), nullptr) << s.what;
    ::close(s.fd);
  }
  ::dup2(saved, 0);
  ::close(saved);
  ::close(pipeEnds[1]);
}

}  // namespace
}  // namespace zeva::platform::linux_impl
