// The job editor's mapping, its schedule rules and saving with the
// credential rules.

#include <gtest/gtest.h>

#include "Gui/GuiTestData.h"
#include "JobEditor/EditorFields.h"
#include "NetworkCredentials/NetworkCredentialStore.h"

namespace zeva {
namespace {

using namespace guitest;
using JobEditor::Form;

// Returns the ZevaError text, or "" when Save succeeds. Any other exception escapes and fails the
// test.
std::string SaveError(const BackupJob& job, const Form& form) {
  try {
    JobEditor::Save(job, form);
  } catch (const ZevaError& error) {
    return error.what();
  }
  return "";
}

class EditorFieldsTest : public ::testing::Test, protected GuiEnv {};

TEST_F(EditorFieldsTest, ANewJobOpensWithTheRecordDefaults) {
  // The last two arguments are the current hour and minute, used when the stored time is
  // unreadable. Getting 2:00 here, not 14:45, shows that the record's default time was read.
  Form f = JobEditor::FromJob(BackupJob{}, 14, 45);
  EXPECT_EQ(f.schedule, ScheduleMode::Interval);
  EXPECT_EQ(f.interval, 60);
  EXPECT_EQ(f.hour, 2);
  EXPECT_EQ(f.minute, 0);
  EXPECT_EQ(f.weekDay, DayOfWeek::Sunday);
  EXPECT_EQ(JobEditor::TurkishDayName(f.weekDay), std::string("Pazar"));
  EXPECT_TRUE(f.enabled);
  EXPECT_EQ(f.conflict, ConflictMode::ChangedOnly);
  // kConflictTexts is indexed by the enum value, so its entries must follow ConflictMode's order.
  EXPECT_EQ(JobEditor::kConflictTexts[static_cast<int>(f.conflict)],
            std::string("Yalnızca değişen dosyayı yenile (önerilen)"));
  EXPECT_TRUE(f.verifyAfterCopy);
  EXPECT_TRUE(f.keepVersions);
  EXPECT_EQ(f.maxVersions, 10);
  EXPECT_EQ(f.bandwidth, 0);
  EXPECT_TRUE(f.protectMassChanges);
  EXPECT_EQ(f.maxChangePercent, 60);
  EXPECT_FALSE(f.restoreSampleTest || f.preserveAcl || f.useLocalVss || f.useCredentials ||
               f.compareHash);
  EXPECT_TRUE(f.name.empty() && f.user.empty() && f.password.empty());
}

// Versions, bandwidth and change are clamped to the nearest bound (2..100, 0..1,000,000, 1..100).
// An out-of-range interval instead goes back to 60. For example, 525,601 gives 60, not 525,600.
TEST_F(EditorFieldsTest, ValuesOutsideTheControlsRangesAreBroughtIn) {
  struct Case {
    int32_t interval, versions, bandwidth, change;
    int expInterval, expVersions, expBandwidth, expChange;
  };
  const Case cases[] = {
      {0, 1, -5, 0, 60, 2, 0, 1},
      {525'601, 101, 1'000'001, 101, 60, 100, 1'000'000, 100},
      {525'600, 50, 300, 25, 525'600, 50, 300, 25},
  };
  for (const Case& c : cases) {
    BackupJob job;
    job.IntervalMinutes = c.interval;
    job.MaxVersionsPerFile = c.versions;
    job.BandwidthLimitKBs = c.bandwidth;
    job.MaxChangePercent = c.change;
    Form f = JobEditor::FromJob(job, 0, 0);
    EXPECT_EQ(f.interval, c.expInterval);
    EXPECT_EQ(f.maxVersions, c.expVersions);
    EXPECT_EQ(f.bandwidth, c.expBandwidth);
    EXPECT_EQ(f.maxChangePercent, c.expChange);
  }
}

// Reading is looser than ParseTimeOfDay: "7:05" is accepted and the seconds of "23:59:30" are
// dropped. However, "24:00", "12:5", "abc" and nullopt fall back to the current 14:45.
TEST_F(EditorFieldsTest, TheTimeShowsWhenItReadsAsATimeSpanElseTheCurrentTime) {
  struct Case {
    OptText stored;
    int hour, minute;
  };
  const Case cases[] = {
      {std::string("02:00"), 2, 0},   {std::string("7:05"), 7, 5},
      {std::string("23:59:30"), 23, 59}, {std::string("24:00"), 14, 45},
      {std::string("abc"), 14, 45},   {std::nullopt, 14, 45},
      {std::string("12:5"), 14, 45},
  };
  for (const Case& c : cases) {
    BackupJob job;
    job.TimeOfDay = c.stored;
    Form f = JobEditor::FromJob(job, 14, 45);
    EXPECT_EQ(f.hour, c.hour) << c.stored.value_or("(yok)");
    EXPECT_EQ(f.minute, c.minute) << c.stored.value_or("(yok)");
  }
}

TEST_F(EditorFieldsTest, ScheduleFieldsShowByModeAndHiddenValuesAreSavedToo) {
  // The interval shows only in Interval mode, the time in Daily and Weekly mode, and the weekday
  // only in Weekly mode.
  auto v = JobEditor::ScheduleVisibility(ScheduleMode::Interval);
  EXPECT_TRUE(v.interval && !v.time && !v.weekDay);
  v = JobEditor::ScheduleVisibility(ScheduleMode::Daily);
  EXPECT_TRUE(!v.interval && v.time && !v.weekDay);
  v = JobEditor::ScheduleVisibility(ScheduleMode::Weekly);
  EXPECT_TRUE(!v.interval && v.time && v.weekDay);

  BackupJob weekly = Job(kJobA, "Haftalık");
  weekly.ScheduleMode = ScheduleMode::Weekly;
  weekly.IntervalMinutes = 45;
  weekly.WeekDay = DayOfWeek::Friday;
  weekly.TimeOfDay = "03:30";
  weekly.RetentionDays = 30;
  weekly.ResumeInterruptedTransfers = false;
  weekly.RetryCount = 7;
  weekly.RequireDestinationIdentity = false;
  // A FromJob-then-Save round trip keeps values hidden by the mode and fields the form does not
  // carry.
  BackupJob saved = JobEditor::Save(weekly, JobEditor::FromJob(weekly, 0, 0));
  EXPECT_EQ(saved.IntervalMinutes, 45);  // hidden for a weekly job, kept
  EXPECT_EQ(saved.WeekDay, DayOfWeek::Friday);
  EXPECT_EQ(saved.TimeOfDay, "03:30");
  // Fields the dialog does not show come back unchanged.
  EXPECT_EQ(saved.Id, kJobA);
  EXPECT_EQ(saved.RetentionDays, 30);
  EXPECT_FALSE(saved.ResumeInterruptedTransfers);
  EXPECT_EQ(saved.RetryCount, 7);
  EXPECT_FALSE(saved.RequireDestinationIdentity);

  BackupJob interval = Job(kJobB, "Aralık");
  interval.TimeOfDay = "22:15";
  interval.WeekDay = DayOfWeek::Tuesday;
  // An Interval job likewise keeps its hidden time and weekday.
  saved = JobEditor::Save(interval, JobEditor::FromJob(interval, 0, 0));
  EXPECT_EQ(saved.TimeOfDay, "22:15");
  EXPECT_EQ(saved.WeekDay, DayOfWeek::Tuesday);
}

TEST_F(EditorFieldsTest, SavingTrimsTextsWritesTheTimeAndUsesTheEnginesValidation) {
  BackupJob job = Job(kJobA, "x");
  Form f = JobEditor::FromJob(job, 0, 0);
  // Save trims the texts and writes the time zero-padded, so hour 7 and minute 5 become "07:05".
  f.name = "  Muhasebe \t";
  f.source = " C:\\Veri\\Kaynak ";
  f.hour = 7;
  f.minute = 5;
  f.conflict = ConflictMode::OverwriteAlways;
  f.schedule = ScheduleMode::Daily;
  BackupJob saved = JobEditor::Save(job, f);
  EXPECT_EQ(saved.Name, "Muhasebe");
  EXPECT_EQ(saved.SourcePath, "C:\\Veri\\Kaynak");
  EXPECT_EQ(saved.TimeOfDay, "07:05");
  EXPECT_EQ(saved.ConflictMode, ConflictMode::OverwriteAlways);
  EXPECT_EQ(saved.ScheduleMode, ScheduleMode::Daily);

  // Save raises the engine's validation messages unchanged.
  f.name = "   ";
  EXPECT_EQ(SaveError(job, f), "Görev adı boş olamaz.");
  f.name = "Ad";
  f.target = "C:\\Veri\\Kaynak\\Alt";
  EXPECT_EQ(SaveError(job, f),
            "Kaynak ve hedef klasörleri aynı veya iç içe olamaz. Ayrı klasörler seçin.");
}

TEST_F(EditorFieldsTest, CredentialRulesInTheirOrder) {
  BackupJob local = Job(kJobA, "Yerel");
  Form f = JobEditor::FromJob(local, 0, 0);
  // The first check needs a UNC source or target. Then the user must be non-blank, then the
  // password non-empty. A failed save stores no account.
  f.useCredentials = true;
  f.user = "NAS\\yedekci";
  f.password = "gizli";
  EXPECT_EQ(SaveError(local, f),
            "Özel ağ kullanıcı adı ve şifresi için kaynak veya hedef UNC yolu girin.");
  EXPECT_FALSE(NetworkCredentialStore::Exists(kJobA));

  BackupJob shared = Job(kJobA, "Ağ", "C:\\Veri\\Kaynak", "\\\\nas\\yedek\\hedef");
  f = JobEditor::FromJob(shared, 0, 0);
  f.useCredentials = true;
  f.user = "  ";
  f.password = "gizli";
  EXPECT_EQ(SaveError(shared, f), "Ağ kullanıcı adını girin.");
  f.user = "NAS\\yedekci";
  f.password = "";
  EXPECT_EQ(SaveError(shared, f), "Ağ şifresini girin.");

  // A typed password stores the account at once (the user name trimmed).
  f.user = " NAS\\yedekci ";
  f.password = "gizli";
  BackupJob saved = JobEditor::Save(shared, f);
  EXPECT_TRUE(saved.UseNetworkCredentials);
  EXPECT_EQ(NetworkCredentialStore::Read(kJobA).UserName, "NAS\\yedekci");

  // Editing with an empty password keeps the stored one while the user stays.
  std::string warning;
  // An empty password keeps the stored one as long as the user name is unchanged.
  f = JobEditor::FromJob(saved, 0, 0);
  f.user = JobEditor::OpeningUserName(saved, warning);
  EXPECT_EQ(f.user, "NAS\\yedekci");
  EXPECT_EQ(warning, "");
  EXPECT_NO_THROW(JobEditor::Save(saved, f));
  EXPECT_EQ(NetworkCredentialStore::Read(kJobA).Password, "gizli");

  // Another user name needs the password again; with it, the account is replaced.
  f.user = "NAS\\Yedekci";  // case counts
  EXPECT_EQ(SaveError(saved, f), "Kullanıcı adı değiştiği için ağ şifresini yeniden girin.");
  f.password = "yeni";
  JobEditor::Save(saved, f);
  EXPECT_EQ(NetworkCredentialStore::Read(kJobA).UserName, "NAS\\Yedekci");
  EXPECT_EQ(NetworkCredentialStore::Read(kJobA).Password, "yeni");

  // Unticking the box removes the stored account on save.
  f.useCredentials = false;
  f.password.clear();
  JobEditor::Save(saved, f);
  EXPECT_FALSE(NetworkCredentialStore::Exists(kJobA));
}

TEST_F(EditorFieldsTest, AnUnreadableStoredAccountOpensWithAnEmptyUserAndAWarning) {
  BackupJob shared = Job(kJobA, "Ağ", "\\\\nas\\yedek\\veri");
  shared.UseNetworkCredentials = true;
  NetworkCredentialStore::Save(kJobA, "kullanici", "sifre");
  // Overwriting the credential file makes it unreadable, so OpeningUserName gives an empty user
  // and a warning that starts with a fixed prefix.
  env.files.PutFile(NetworkCredentialStore::FilePath(kJobA), "bozuk");
  std::string warning;
  EXPECT_EQ(JobEditor::OpeningUserName(shared, warning), "");
  EXPECT_EQ(warning.rfind("Ağ kimliği okunamadı: ", 0), 0u) << warning;

  // warning still holds the previous text here, so the empty result shows that OpeningUserName
  // resets it even when it reads nothing.
  shared.UseNetworkCredentials = false;  // not asked for: nothing is read
  EXPECT_EQ(JobEditor::OpeningUserName(shared, warning), "");
  EXPECT_EQ(warning, "");
}

}  // namespace
}  // namespace zeva
