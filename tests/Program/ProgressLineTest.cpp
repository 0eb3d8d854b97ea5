// The live progress line of a console run: its text, its in-place rewriting
// with a bounded redraw rate, and that it appears only on a terminal while
// standard output keeps exactly the counts line.

#include <gtest/gtest.h>

#include "LiveProgress/LiveProgress.h"
#include "Models/Storage.h"
#include "Platform/fake/FakeEnv.h"
#include "Program/Program.h"
#include "Program/ProgressLine.h"

namespace zeva {
namespace {

using Program::ProgressLine;
using Program::ProgressText;
using Program::SizeText;

ProgressInfo Record(const char* phase, int scanned, int total, int processed, int64_t bytes = 0,
                    int64_t size = 0) {
  ProgressInfo info;
  info.Phase = phase;
  info.Scanned = scanned;
  info.Total = total;
  info.Processed = processed;
  info.Copied = processed > 0 ? processed - 1 : 0;
  info.Skipped = processed > 0 ? 1 : 0;
  info.Errors = 0;
  info.CurrentBytes = bytes;
  info.CurrentTotal = size;
  return info;
}

TEST(ProgressText, ShowsScanCountsThenFilesAndTheCurrentTransfer) {
  struct Case {
    ProgressInfo info;
    std::string text;
  };
  const Case cases[] = {
      {Record(kPhaseScanning, 120, 0, 0), "Kaynak taranıyor | Taranan: 120 | Hata: 0"},
      {Record(kPhaseCopying, 10, 10, 3), "Kopyalanıyor | Dosya 3/10 | K:2 A:1 H:0"},
      {Record(kPhaseCopying, 10, 10, 3, 1536 * 1024, 4 * 1024 * 1024),
       "Kopyalanıyor | Dosya 3/10 | K:2 A:1 H:0 | 1,5 MB / 4,0 MB"},
      {Record(kPhaseDone, 10, 10, 10), "Tamamlandı | Dosya 10/10 | K:9 A:1 H:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.info), c.text);
}

TEST(ProgressText, SizesInBinaryStepsWithOneDecimalRoundedDown) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1,0 KB"},
      {1535, "1,4 KB"},
      {10 * 1024 * 1024 - 1, "9,9 MB"},
      {int64_t{3} << 40, "3,0 TB"},
      {int64_t{5000} << 40, "5000,0 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

// Terminal columns of UTF-8 text: its lead bytes.
size_t Columns(const std::string& text) {
  size_t columns = 0;
  for (unsigned char c : text) columns += (c & 0xC0) != 0x80;
  return columns;
}

class ProgressLineOnTerminal : public ::testing::Test {
 protected:
  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};
  ProgressLine line{env.console};
};

TEST_F(ProgressLineOnTerminal, RewritesInPlaceAFewTimesASecondAndClearsItself) {
  const std::string scanning = "Kaynak taranıyor | Taranan: 1 | Hata: 0";
  const std::string copying = "Kopyalanıyor | Dosya 0/2 | K:0 A:0 H:0";
  const std::string copied = "Kopyalanıyor | Dosya 1/2 | K:0 A:1 H:0";
  // The copying lines are shorter: blanks cover the rest of the scanning line.
  const std::string cover(Columns(scanning) - Columns(copying), ' ');
  std::string expected = "\r" + scanning;

  line.Show(Record(kPhaseScanning, 1, 0, 0));
  EXPECT_EQ(env.console.ErrText(), expected);
  // Within the interval only a new phase is drawn.
  line.Show(Record(kPhaseScanning, 2, 0, 0));
  EXPECT_EQ(env.console.ErrText(), expected);
  line.Show(Record(kPhaseCopying, 2, 2, 0));
  expected += "\r" + copying + cover;
  EXPECT_EQ(env.console.ErrText(), expected);

  env.clock.Advance(ProgressLine::kMinRedrawInterval - 1);
  line.Show(Record(kPhaseCopying, 2, 2, 1));
  EXPECT_EQ(env.console.ErrText(), expected);
  env.clock.Advance(1);
  line.Show(Record(kPhaseCopying, 2, 2, 1));
  expected += "\r" + copied + cover;
  EXPECT_EQ(env.console.ErrText(), expected);

  line.Clear();
  expected += "\r" + std::string(Columns(scanning), ' ') + "\r";
  EXPECT_EQ(env.console.ErrText(), expected);
  line.Clear();  // nothing shown, nothing to clear
  EXPECT_EQ(env.console.ErrText(), expected);
}

TEST_F(ProgressLineOnTerminal, NeverWidensBeyondOneTerminalLine) {
  ProgressInfo info = Record(kPhaseCopying, 10, 1'000'000'000, 999'999'999, int64_t{1} << 40,
                             int64_t{2} << 40);
  info.Phase = "Kopyalanıyor çok uzun bir aşama adıyla";
  ASSERT_GT(Columns(ProgressText(info)), ProgressLine::kMaxWidth);
  line.Show(info);
  EXPECT_EQ(Columns(env.console.ErrText().substr(1)), ProgressLine::kMaxWidth);
}

// --run of a two-file job on the fake platform, the password typed at the
// fake console.
void ArrangeRun(platform::fake::FakeEnv& env, const BackupJob& job, bool errIsTerminal) {
  env.files.PutFile("C:\\Veri\\Belgeler\\a.txt", "birinci");
  env.files.PutFile("C:\\Veri\\b.txt", std::string(3 * 1024 * 1024, 'b'));
  env.files.CreateDirectories("C:\\Yedek");
  Storage::SaveJobs(JobList{{job}});
  env.console.SetTypedText("Test-Şifre-çğıİöşü 2.1.5\n");
  env.console.SetErrIsTerminal(errIsTerminal);
}

TEST(ConsoleRun, TheLiveLineGoesToATerminalOnlyAndStandardOutputKeepsTheCountsLine) {
  BackupJob job;
  job.Name = "Belgeler";
  job.SourcePath = "C:\\Veri";
  job.TargetPath = "C:\\Yedek";
  const std::string prompt = "Yönetici şifresi: \n";
  for (bool terminal : {true, false}) {
    platform::fake::FakeEnv env;
    platform::Env::Scope scope(env);
    ArrangeRun(env, job, terminal);

    EXPECT_EQ(Program::Main({"--run", job.Id}, false), Program::kSuccess)
        << env.console.ErrText();
    EXPECT_EQ(env.console.OutText(), "Kopyalanan: 2, Atlanan: 0, Hatalı: 0\n");
    const std::string err = env.console.ErrText();
    ASSERT_EQ(err.rfind(prompt, 0), 0u) << err;
    if (!terminal) {
      EXPECT_EQ(err, prompt);
      continue;
    }
    EXPECT_NE(err.find("\rKaynak taranıyor | Taranan: "), std::string::npos) << err;
    EXPECT_NE(err.find("\rKopyalanıyor | Dosya "), std::string::npos) << err;
    // The last thing on the terminal is the blanked line, cursor at its start.
    const size_t blankStart = err.rfind('\r', err.size() - 2);
    ASSERT_NE(blankStart, std::string::npos);
    EXPECT_EQ(err.back(), '\r');
    EXPECT_EQ(err.find_first_not_of(' ', blankStart + 1), err.size() - 1) << err;

    // The watcher ended with the command: later publications show nothing.
    LiveProgress later(job.Id);
    later.Publish(true);
    EXPECT_EQ(env.console.ErrText(), err);
  }
}

}  // namespace
}  // namespace zeva
