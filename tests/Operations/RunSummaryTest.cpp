/*
 * Tests how a finished backup run is summarised. OverviewLine formats one pipe-separated record:
 * the UTC time with seven fraction digits, the job id, a result word, then the three counts.
 * PublishSummary appends that record with CRLF to overview.log under the reports folder, and for
 * failed or stopped runs it then tries an alert mail. The fixture's fake clock, file system and
 * mail client stand in for the platform, so each test sets the time, injects faults, and reads
 * back the file, the log and the sent mails. A failed append reaches the caller, while a failed
 * alert is only logged with the job id.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "BackupOperations/BackupOperations.h"
#include "Engine/ErrorText.h"
#include "Operations/OperationsFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using test::ErrorText;
using ::testing::HasSubstr;
using ::testing::Not;

// Thirty-two characters, so that every expected line can spell the id out literally.
const char* const kJobId = "0123456789abcdef0123456789abcdef";
// The prefix that a failed alert puts in the log. The tests search the log text for it to tell
// whether an alert error was recorded.
const char* const kAlertFailed = "BİLDİRİM GÖNDERİLEMEDİ: ";

// The cases show how the result word is chosen. With the flag false, a zero third count gives
// BAŞARILI and a nonzero one gives KISMİ/HATA. A true flag gives DURDURULDU whatever the counts
// are. The seventh FromCivil argument becomes the fraction digits, with leading zeros kept, so 1
// gives .0000001 and 9000000 gives .9000000. Large counts such as 7890123 appear without grouping
// or width limits.
TEST(OverviewLine, HasSevenFractionDigitsAndTheResultWord) {
  struct LineCase {
    Ticks utc;
    BackupResult result;
    const char* expected;
  };
  const LineCase cases[] = {
      {FromCivil(2025, 3, 4, 1, 2, 3, 4567890), {3, 1, 0, false},
       "2025-03-04T01:02:03.4567890Z|0123456789abcdef0123456789abcdef|BAŞARILI|3|1|0"},
      {FromCivil(2026, 12, 31, 23, 59, 59), {0, 12, 0, false},
       "2026-12-31T23:59:59.0000000Z|0123456789abcdef0123456789abcdef|BAŞARILI|0|12|0"},
      {FromCivil(2026, 1, 5, 0, 0, 0, 1), {2, 0, 1, false},
       "2026-01-05T00:00:00.0000001Z|0123456789abcdef0123456789abcdef|KISMİ/HATA|2|0|1"},
      {FromCivil(2026, 1, 5, 9, 8, 7, 9000000), {1, 0, 2, true},
       "2026-01-05T09:08:07.9000000Z|0123456789abcdef0123456789abcdef|DURDURULDU|1|0|2"},
      {FromCivil(2026, 1, 5, 9, 8, 7), {0, 0, 0, true},
       "2026-01-05T09:08:07.0000000Z|0123456789abcdef0123456789abcdef|DURDURULDU|0|0|0"},
      {FromCivil(2026, 1, 5, 9, 8, 7), {123456, 7890123, 45678, false},
       "2026-01-05T09:08:07.0000000Z|0123456789abcdef0123456789abcdef|KISMİ/HATA|123456|7890123|45678"},
  };
  // The check after the loop shows that each CR and each LF in the id becomes one space, so
  // "ab\r\ncd" turns into "ab  cd" with two spaces and keeps its length.
  for (const LineCase& c : cases)
    EXPECT_EQ(BackupOperations::OverviewLine(c.utc, kJobId, c.result), c.expected);

  // A hand-edited id with a line break still gives one line per run.
  EXPECT_EQ(BackupOperations::OverviewLine(FromCivil(2026, 1, 5), "ab\r\ncd", {1, 0, 0, false}),
            "2026-01-05T00:00:00.0000000Z|ab  cd|BAŞARILI|1|0|0");
}

// Setting the job id makes both the overview lines and the "[id]" log prefix carry kJobId.
class RunSummaryTest : public test::OperationsFixture {
 protected:
  RunSummaryTest() { job.Id = kJobId; }

  std::string Overview() { return env.files.Content(OverviewPath()); }
  // overview.log sits directly in the reports folder, separate from the per-run report path that
  // is passed in.
  static std::string OverviewPath() { return Paths::Reports() + R"(\overview.log)"; }
  // An enabled settings file with a host, a sender and a recipient is what the alert cases below
  // treat as "mail set up".
  void ConfigureMail() {
    env.files.PutFile(Paths::AlertSettings(),
                      "<AlertSettings><Enabled>true</Enabled><Host>smtp.ornek.com.tr</Host>"
                      "<From>yedek@ornek.com.tr</From><To>bt@ornek.com.tr</To></AlertSettings>");
  }

  // The per-run report path that PublishSummary receives. These tests never read its content.
  const std::string reportPath = Paths::Reports() + R"(\Belgeler\rapor.csv)";
};

TEST_F(RunSummaryTest, AppendsOneLinePerRunAndNeverRewrites) {
  env.clock.Set(FromCivil(2026, 1, 15, 10, 0, 0));
  BackupOperations::PublishSummary(job, {4, 2, 0, false}, reportPath);  // creates Reports
  EXPECT_EQ(Overview(),
            "2026-01-15T10:00:00.0000000Z|0123456789abcdef0123456789abcdef|BAŞARILI|4|2|0\r\n");

  // Overwriting the file stands in for a line written by another machine. If PublishSummary
  // rebuilt the file from its own state, this line would vanish from the expected text.
  env.files.PutFile(OverviewPath(), "başka makineden eski satır\r\n");
  env.clock.Set(FromCivil(2026, 1, 15, 10, 5, 0, 1234567));
  BackupOperations::PublishSummary(job, {0, 6, 0, false}, reportPath);
  // One minute after 10:05:00.1234567 is 10:06:00.1234567. This shows the clock is read on each
  // call and the fraction carries over.
  env.clock.Advance(kTicksPerMinute);
  BackupOperations::PublishSummary(job, {1, 5, 1, true}, reportPath);

  EXPECT_EQ(Overview(),
            "başka makineden eski satır\r\n"
            "2026-01-15T10:05:00.1234567Z|0123456789abcdef0123456789abcdef|BAŞARILI|0|6|0\r\n"
            "2026-01-15T10:06:00.1234567Z|0123456789abcdef0123456789abcdef|DURDURULDU|1|5|1\r\n");
}

// The result {0,0,3} has errors and mail is configured. Still, a sharing violation on the append
// must come back as a ZevaError that keeps the Windows code, and no alert-failure line may be
// logged.
TEST_F(RunSummaryTest, AppendFailureReachesTheCallerWithoutAlert) {
  ConfigureMail();
  env.files.FailNext(FsOp::kAppendExclusive, OverviewPath(), winerr::kSharingViolation);

  try {
    BackupOperations::PublishSummary(job, {0, 0, 3, false}, reportPath);
    FAIL() << "the append failure must reach the caller";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kSharingViolation);
  }
  EXPECT_THAT(LogText(), Not(HasSubstr(kAlertFailed)));
}

// Each case resets faults and sets up or removes the settings file. It then expects PublishSummary
// not to throw, to add exactly one overview line, to send the stated number of mails, and either
// to log nothing new or to log the alert-failure line tagged with the job id.
TEST_F(RunSummaryTest, AlertIsTriedOnlyForFailedOrStoppedRunsAndItsErrorIsLogged) {
  struct AlertCase {
    const char* what;
    BackupResult result;
    bool mailConfigured;
    bool sends;
    std::string logged;  // after kAlertFailed; empty: nothing logged
    // When true, both Stat and ReadAll on the settings file fail with access denied.
    bool settingsUnreadable = false;
    // The message the fake mail client throws on its next send. Null means sending succeeds.
    const char* clientError = nullptr;
  };
  // The second case pairs unreadable settings with a successful run and expects an empty log, so a
  // successful run must not read the settings. On a failed run the same fault logs the system
  // message followed by the settings path.
  const AlertCase cases[] = {
      {"success sends nothing", {5, 0, 0, false}, true, false, ""},
      {"success does not even look", {5, 0, 0, false}, true, false, "", true},
      {"failed run, no mail set up", {1, 0, 2, false}, false, false, ""},
      {"failed run, mail set up", {1, 0, 2, false}, true, true, ""},
      {"stopped run without errors", {1, 0, 0, true}, true, true, ""},
      {"settings cannot be read", {0, 0, 1, false}, true, false,
       SystemMessage(winerr::kAccessDenied) + " " + Paths::AlertSettings(), true},
      {"the server refuses", {0, 0, 1, false}, true, false, "SMTP sunucusuna bağlanılamadı: x",
       false, "SMTP sunucusuna bağlanılamadı: x"},
  };
  for (const AlertCase& c : cases) {
    // A FailAlways from an earlier case would otherwise leak into this one.
    env.files.ClearFaults();
    if (c.mailConfigured) ConfigureMail();
    else if (env.files.Exists(Paths::AlertSettings())) env.files.Delete(Paths::AlertSettings());
    if (c.settingsUnreadable) {
      env.files.FailAlways(FsOp::kStat, Paths::AlertSettings(), winerr::kAccessDenied);
      env.files.FailAlways(FsOp::kReadAll, Paths::AlertSettings(), winerr::kAccessDenied);
    }
    if (c.clientError) env.mail.FailNext(c.clientError);
    // These snapshots let each check look only at what this one call added.
    const std::string logBefore = LogText();
    const std::string overviewBefore =
        env.files.Exists(OverviewPath()) ? Overview() : std::string();
    const size_t mailsBefore = env.mail.SentMails().size();

    EXPECT_EQ(ErrorText([&] { BackupOperations::PublishSummary(job, c.result, reportPath); }), "")
        << c.what;

    // Only line endings are counted, because the clock is not set in this test.
    EXPECT_EQ(Count(Overview(), "\r\n"), Count(overviewBefore, "\r\n") + 1) << c.what;
    EXPECT_EQ(env.mail.SentMails().size(), mailsBefore + (c.sends ? 1 : 0)) << c.what;
    // Taking the tail from the earlier length works because the log only grows.
    const std::string added = LogText().substr(logBefore.size());
    if (c.logged.empty())
      EXPECT_EQ(added, "") << c.what;
    else
      EXPECT_THAT(added, HasSubstr("[" + job.Id + "] " + kAlertFailed + c.logged)) << c.what;
  }
}

}  // namespace
}  // namespace zeva
