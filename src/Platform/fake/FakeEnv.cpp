/*
 * Implements the fake clock, time zone, console and folders of FakeEnv. Each keeps its state under
 * its own mutex; the sleep hook and the time zone rule are copied under that lock and called after
 * it is released, so they may call back into the same fake. Key readers share the console's key
 * list and its open and close counters, and Err uses those counters to know whether echo is off.
 * The FakeEnv constructor creates the three folders on drive C:.
 */
#include "Platform/fake/FakeEnv.h"

#include <algorithm>

namespace zeva::platform::fake {

// --- Clock and time zone ---------------------------------------------------------

FakeClock::FakeClock() : now_(FromCivil(2026, 1, 15, 10, 0, 0)) {}

Ticks FakeClock::UtcNow() {
  std::lock_guard lock(mutex_);
  Ticks now = now_;
  // The step is added after the answer, so with a step of one second successive calls give T,
  // T+1s, T+2s.
  now_ += autoAdvance_;
  return now;
}

void FakeClock::SleepMs(int milliseconds) {
  std::function<void(int)> hook;
  {
    std::lock_guard lock(mutex_);
    // 250 ms adds 250 × (kTicksPerSecond / 1000) ticks; zero or negative sleeps leave the clock
    // alone but are still recorded.
    if (milliseconds > 0) now_ += milliseconds * (kTicksPerSecond / 1000);
    sleeps_.push_back(milliseconds);
    hook = sleepHook_;
  }
  // Called outside the lock so the hook may call Advance, Set or Sleeps without deadlocking.
  if (hook) hook(milliseconds);
}

void FakeClock::Set(Ticks utc) {
  std::lock_guard lock(mutex_);
  now_ = utc;
}

void FakeClock::Advance(Ticks delta) {
  std::lock_guard lock(mutex_);
  now_ += delta;
}

void FakeClock::SetAutoAdvance(Ticks step) {
  std::lock_guard lock(mutex_);
  autoAdvance_ = step;
}

void FakeClock::SetSleepHook(std::function<void(int)> hook) {
  std::lock_guard lock(mutex_);
  sleepHook_ = std::move(hook);
}

std::vector<int> FakeClock::Sleeps() {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

FakeTimeZone::FakeTimeZone() { SetOffset(3 * kTicksPerHour); }

Ticks FakeTimeZone::ToLocal(Ticks utc) {
  std::function<Ticks(Ticks)> rule;
  {
    std::lock_guard lock(mutex_);
    rule = rule_;
  }
  // The rule runs without the lock, so it may call SetRule or SetOffset itself.
  return rule(utc);
}

void FakeTimeZone::SetOffset(Ticks offset) {
  SetRule([offset](Ticks utc) { return utc + offset; });
}

void FakeTimeZone::SetRule(std::function<Ticks(Ticks)> toLocal) {
  std::lock_guard lock(mutex_);
  rule_ = std::move(toLocal);
}

// --- Console -----------------------------------------------------------------------

class FakeConsole::Reader : public KeyReader {
 public:
  explicit Reader(FakeConsole& console) : console_(console) {}
  // Counted so that KeyReadersClosed and Err can tell when every reader is gone.
  ~Reader() override {
    std::lock_guard lock(console_.mutex_);
    ++console_.closed_;
  }
  Key ReadKey() override {
    std::lock_guard lock(console_.mutex_);
    // The position lives in the console, so a second reader continues where the first stopped;
    // once the list is used up, every read answers Enter.
    if (console_.nextKey_ < console_.keys_.size()) return console_.keys_[console_.nextKey_++];
    return Key{Key::Kind::kEnter, {}};
  }

 private:
  FakeConsole& console_;
};

void FakeConsole::Out(const std::string& text) {
  std::lock_guard lock(mutex_);
  out_ += text;
}

void FakeConsole::Err(const std::string& text) {
  std::lock_guard lock(mutex_);
  err_ += text;
  // An open reader means echo is off, so the text is also kept for ErrTextWhileKeysOpen.
  if (opened_ > closed_) errWhileKeysOpen_ += text;
}

std::string FakeConsole::ErrTextWhileKeysOpen() {
  std::lock_guard lock(mutex_);
  return errWhileKeysOpen_;
}

std::unique_ptr<KeyReader> FakeConsole::OpenKeys() {
  std::lock_guard lock(mutex_);
  // No reader is made and none is counted as opened.
  if (unavailable_) return nullptr;
  ++opened_;
  return std::make_unique<Reader>(*this);
}

bool FakeConsole::ErrIsTerminal() {
  std::lock_guard lock(mutex_);
  return errIsTerminal_;
}

void FakeConsole::ShowError(const std::string& title, const std::string& message) {
  std::lock_guard lock(mutex_);
  shown_.emplace_back(title, message);
}

void FakeConsole::SetKeys(std::vector<Key> keys) {
  std::lock_guard lock(mutex_);
  keys_ = std::move(keys);
  // A new script starts from its first key even if an earlier one was partly read.
  nextKey_ = 0;
}

void FakeConsole::SetTypedText(const std::string& text) {
  std::vector<Key> keys;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the UTF-8 length, so "é" (0xC3 0xA9) becomes one key; a stray
    // continuation byte counts as a character of its own.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence cut short at the end of the text takes only the bytes that remain.
    length = std::min(length, text.size() - i);
    if (text[i] == '\n' || text[i] == '\r')
      keys.push_back(Key{Key::Kind::kEnter, {}});
    else if (text[i] == '\b')
      keys.push_back(Key{Key::Kind::kBackspace, {}});
    else
      keys.push_back(Key{Key::Kind::kCharacter, text.substr(i, length)});
    i += length;
  }
  SetKeys(std::move(keys));
}

void FakeConsole::SetKeysUnavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

void FakeConsole::SetErrIsTerminal(bool terminal) {
  std::lock_guard lock(mutex_);
  errIsTerminal_ = terminal;
}

std::string FakeConsole::OutText() {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string FakeConsole::ErrText() {
  std::lock_guard lock(mutex_);
  return err_;
}

std::vector<std::pair<std::string, std::string>> FakeConsole::ShownErrors() {
  std::lock_guard lock(mutex_);
  return shown_;
}

int FakeConsole::KeyReadersOpened() {
  std::lock_guard lock(mutex_);
  return opened_;
}

int FakeConsole::KeyReadersClosed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

// --- Folders and the environment --------------------------------------------------

std::string FakeFolders::CommonAppData() { return commonAppData; }
std::string FakeFolders::ProgramFiles() { return programFiles; }
std::string FakeFolders::Temp() { return temp; }

// Runs after all members exist, so `files` and `folders` are ready; folder paths changed later are
// not created.
FakeEnv::FakeEnv() {
  files.CreateDirectories(folders.commonAppData);
  files.CreateDirectories(folders.programFiles);
  files.CreateDirectories(folders.temp);
}

}  // namespace zeva::platform::fake
