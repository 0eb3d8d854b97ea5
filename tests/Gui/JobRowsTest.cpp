// The texts of the job list, the footer and the own icon's tooltip.

#include <gtest/gtest.h>

#include "BackupService/BackupWindowsService.h"
#include "Gui/GuiTestData.h"
#include "MainForm/JobRows.h"
#include "Models/Storage.h"

namespace zeva {
namespace {

using namespace guitest;
using MainForm::ProgressText;

class JobRowsTest : public ::testing::Test, protected GuiEnv {};

TEST_F(JobRowsTest, ProgressTextsFollowTheRecordAndItsFreshness) {
  // With Total left unset the record reads as the scan phase, so only Scanned and Errors appear in
  // its text.
  ProgressInfo scanning = Progress(kJobA, 0, true);
  scanning.Scanned = 120;
  scanning.Errors = 2;
  ProgressInfo copying = Progress(kJobA, 0, true);
  // One of three files done is 1 * 100 / 3 = 33.3, shown truncated as %33. The done case below
  // shows that K, A and H stand for Copied, Skipped and Errors.
  copying.Total = 3;
  copying.Processed = 1;
  copying.Copied = 1;
  ProgressInfo transfer = copying;
  // 999 of 1000 bytes is 99.9 per cent, again truncated to %99 rather than rounded up.
  transfer.CurrentBytes = 999;
  transfer.CurrentTotal = 1000;
  ProgressInfo huge = copying;  // no overflow on sizes near the int64 limit
  // INT64_MAX is odd, so INT64_MAX / 2 is (INT64_MAX - 1) / 2, a shade under half the total, and
  // the expected text is 49, not 50. Multiplying CurrentBytes by 100 in int64 would overflow at
  // these sizes.
  huge.CurrentBytes = INT64_MAX / 2;
  huge.CurrentTotal = INT64_MAX;
  // A record that no longer says running gets the summary counts with Processed/Total. Its
  // freshness is false, yet no staleness text appears, so that text is kept for records that still
  // claim to run.
  ProgressInfo done = Progress(kJobA, 0, false);
  done.Total = 5;
  done.Processed = 5;
  done.Copied = 3;
  done.Skipped = 1;
  done.Errors = 1;
  ProgressInfo cut = copying;  // says running, but not fresh

  struct Case {
    std::optional<ProgressInfo> progress;
    bool fresh;
    std::string text;
  };
  // The first case has no record at all and shows the placeholder.
  const Case cases[] = {
      {std::nullopt, false, "Henüz işlem yok"},
      {scanning, true, "Taranan: 120 | Hata: 2"},
      {copying, true, "Dosya %33 (1/3) | K:1 A:0 H:0"},
      {transfer, true, "Dosya %33 (1/3) | K:1 A:0 H:0 | Aktarım %99"},
      {huge, true, "Dosya %33 (1/3) | K:1 A:0 H:0 | Aktarım %49"},
      {cut, false, "İşlem kesilmiş olabilir (kayıt eski)"},
      {done, false, "K:3 A:1 H:1 (5/5)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressText(c.progress, c.fresh), c.text);
}

TEST_F(JobRowsTest, RowTextsForScheduleModeStateLastAttemptAndResult) {
  // Every local time in this test is UTC+3.
  env.zone.SetOffset(3 * kTicksPerHour);
  BackupJob weekly = Job(kJobA, "Haftalık");
  weekly.ScheduleMode = ScheduleMode::Weekly;
  weekly.WeekDay = DayOfWeek::Sunday;
  weekly.TimeOfDay = "02:00";
  weekly.ConflictMode = ConflictMode::SkipExisting;
  weekly.Enabled = false;
  BackupJob daily = Job(kJobB, "Günlük");
  daily.ScheduleMode = ScheduleMode::Daily;
  daily.TimeOfDay = "23:05";
  daily.ConflictMode = ConflictMode::OverwriteAlways;
  BackupJob interval = Job(kJobC, "Aralık");

  EXPECT_EQ(MainForm::ScheduleText(weekly), "Pazar 02:00");
  weekly.WeekDay = DayOfWeek::Wednesday;
  EXPECT_EQ(MainForm::ScheduleText(weekly), "Çarşamba 02:00");
  EXPECT_EQ(MainForm::ScheduleText(daily), "Her gün 23:05");
  // Job sets no schedule, so this is the text of an untouched job: an interval of 60 minutes.
  EXPECT_EQ(MainForm::ScheduleText(interval), "Her 60 dk");

  JobStatus failed;
  failed.JobId = kJobA;
  failed.LastAttemptUtc = FromCivil(2026, 1, 14, 22, 30);  // 01:30 on the 15th, local
  failed.Result = kResultPartial;
  failed.Errors = 2;
  // MakeRow takes the job, its stored status or null, the live record and whether that record is
  // fresh. A partial result is flagged for dark red.
  MainForm::JobRow row = MainForm::MakeRow(weekly, &failed, std::nullopt, false);
  EXPECT_EQ(row.mode, "Var olanı atla");
  EXPECT_EQ(row.enabled, "Pasif");
  EXPECT_EQ(row.last, "15.01.2026 01:30");
  EXPECT_EQ(row.result, "Hatalı / kısmi");
  EXPECT_TRUE(row.resultInDarkRed);

  // A fresh record shows its phase instead of the stored result.
  ProgressInfo running = Progress(kJobA, env.clock.UtcNow(), true);
  running.Phase = kPhaseCopying;
  row = MainForm::MakeRow(weekly, &failed, running, true);
  EXPECT_EQ(row.result, "Kopyalanıyor");
  // The same record judged stale falls back to the stored result.
  row = MainForm::MakeRow(weekly, &failed, running, false);
  EXPECT_EQ(row.result, "Hatalı / kısmi");

  // With no status at all the row reads as waiting and shows a dash for the last attempt.
  row = MainForm::MakeRow(daily, nullptr, std::nullopt, false);
  EXPECT_EQ(row.mode, "Her zaman değiştir");
  EXPECT_EQ(row.enabled, "Aktif");
  EXPECT_EQ(row.last, "-");
  EXPECT_EQ(row.result, "Bekliyor");
  EXPECT_FALSE(row.resultInDarkRed);
  EXPECT_EQ(row.progress, "Henüz işlem yok");
  EXPECT_EQ(MainForm::ModeText(ConflictMode::ChangedOnly), "Sadece değişen");

  // A status that exists but was never attempted also gives a dash, so the dash follows the empty
  // LastAttemptUtc and not the missing status.
  JobStatus never;
  never.JobId = kJobB;
  EXPECT_EQ(MainForm::MakeRow(daily, &never, std::nullopt, false).last, "-");
}

TEST_F(JobRowsTest, RefreshReadsTheStoresInOrderAndJudgesFreshnessByTheClock) {
  Storage::SaveJobs(JobList{{Job(kJobA, "Bir"), Job(kJobB, "İki"), Job(kJobC, "Üç")}});
  JobStatus status;
  status.JobId = kJobB;
  status.LastAttemptUtc = env.clock.UtcNow() - kTicksPerHour;
  status.Result = kResultSuccess;
  Storage::SaveStatuses(StatusList{{status}});
  // This record is 119 seconds old and counts as fresh, while job C's 120-second-old record below
  // does not. The freshness cut therefore lies between these two ages.
  ProgressInfo fresh = Progress(kJobA, env.clock.UtcNow() - 119 * kTicksPerSecond, true);
  fresh.Phase = kPhaseScanning;
  fresh.Scanned = 7;
  ProgressStore::Write(fresh);
  ProgressStore::Write(Progress(kJobC, env.clock.UtcNow() - 2 * kTicksPerMinute, true));
  // The status line shows this state by its name, Running.
  env.services.SetState(BackupService::kServiceName, platform::ServiceState::kRunning);
  // A progress file held by a writer is skipped, never waited for.
  ProgressStore::Write(Progress(kJobB, env.clock.UtcNow(), false));
  env.files.HoldExclusive(ProgressStore::FilePath(kJobB));

  MainForm::Refreshed r = MainForm::Refresh(true);
  // Rows come in the order the jobs were saved.
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].name, "Bir");
  EXPECT_EQ(r.rows[0].result, "Kaynak taranıyor");
  EXPECT_EQ(r.rows[0].progress, "Taranan: 7 | Hata: 0");
  EXPECT_EQ(r.rows[1].result, "Başarılı");
  // Job B's held progress file is skipped, so its row shows the stored success and no progress.
  EXPECT_EQ(r.rows[1].progress, "Henüz işlem yok");
  EXPECT_EQ(r.rows[2].result, "Bekliyor");
  EXPECT_EQ(r.rows[2].progress, "İşlem kesilmiş olabilir (kayıt eski)");
  EXPECT_EQ(r.statusLine,
            "3 görev tanımlı  |  Windows hizmeti: Running  |  Kayıtlar: "
            "C:\\ProgramData\\ZevaBilgisayarYedekleme");
  // Refresh(true) also builds the last-backup details from the statuses, and only job B has one.
  ASSERT_TRUE(r.lastBackupDetails);
  EXPECT_NE(r.lastBackupDetails->find("Görev: İki"), std::string::npos);
  // With false no details are built.
  EXPECT_FALSE(MainForm::Refresh(false).lastBackupDetails);
}

TEST_F(JobRowsTest, ServiceStateTextsAndARefreshThatFails) {
  EXPECT_EQ(MainForm::StatusLine(0, platform::ServiceState::kNotInstalledOrUnreachable, "C:\\D"),
            "0 görev tanımlı  |  Windows hizmeti: Kurulu değil / erişilemiyor  |  Kayıtlar: C:\\D");
  EXPECT_EQ(MainForm::ServiceStateText(platform::ServiceState::kStopPending), "StopPending");

  // An unclosed root makes jobs.xml unreadable. The refresh reports this instead of failing: it
  // gives no rows and puts the error at the head of the status line, which is the prefix the rfind
  // at position 0 checks.
  env.files.PutFile("C:\\ProgramData\\ZevaBilgisayarYedekleme\\jobs.xml", "<BackupJobs><Job>");
  MainForm::Refreshed r = MainForm::Refresh(true);
  EXPECT_FALSE(r.jobsRead);
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(r.statusLine.rfind("Yenileme hatası: ", 0), 0u) << r.statusLine;
}

TEST(CutTooltip, KeepsAtMost63CharactersWithoutSplittingOne) {
  EXPECT_EQ(MainForm::CutTooltip("Zeva Bilgisayar Yedekleme | Yönetim kilitli"),
            "Zeva Bilgisayar Yedekleme | Yönetim kilitli");
  const std::string turkish(70, 'a');
  // 70 one-byte characters are cut to 63 bytes.
  EXPECT_EQ(MainForm::CutTooltip(turkish).size(), 63u);
  std::string letters;
  for (int i = 0; i < 40; ++i) letters += "ş";  // two bytes each
  // 80 two-byte characters: the limit counts characters, not bytes, so 63 of them remain (126
  // bytes).
  EXPECT_EQ(MainForm::CutTooltip(letters + letters), [&] {
    std::string s;
    for (int i = 0; i < 63; ++i) s += "ş";
    return s;
  }());
  // Beyond the BMP a character takes two of the 63 units.
  std::string emoji;
  for (int i = 0; i < 40; ++i) emoji += "\xF0\x9F\x98\x80";
  // Each emoji costs two units, so 31 use 62. A 32nd would need 64, over 63, which leaves 31
  // four-byte characters, 124 bytes.
  EXPECT_EQ(MainForm::CutTooltip(emoji).size(), 31u * 4);
}

}  // namespace
}  // namespace zeva
