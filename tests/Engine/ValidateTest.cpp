/*
 * Checks BackupEngine::Validate and BackupEngine::ParseTimeOfDay with table-driven cases. Each
 * case copies ValidJob, applies its change lambda, and compares the text caught by ErrorText with
 * the expected message, where an empty string means Validate raised nothing. The tables cover
 * single broken rules, accepted boundary values, the order in which rules are checked so that only
 * the first failure is reported, and path nesting seen through the Linux drive table. The
 * drive-table test replaces process-wide state and puts the machine table back at its end, so
 * later tests see the real mapping.
 */
#include <gtest/gtest.h>

#include <functional>

#include "BackupEngine/BackupEngine.h"
#include "Engine/ErrorText.h"
#include "Platform/linux/HostPaths.h"

namespace zeva {
namespace {

using test::ErrorText;

// A baseline that passes every rule, so each case's change alone decides the outcome. Source and
// target are on different letters and neither contains the other. All other fields keep
// BackupJob's defaults, which NoJobIsRefused shows are acceptable.
BackupJob ValidJob() {
  BackupJob job;
  job.Name = "Belgeler";
  job.SourcePath = R"(D:\Veri)";
  job.TargetPath = R"(E:\Yedek)";
  return job;
}

// Validate takes a pointer, so the job is passed by address. ErrorText turns a thrown error into
// its text and gives an empty string when nothing is thrown.
std::string ValidationError(const BackupJob& job) {
  return ErrorText([&] { BackupEngine::Validate(&job); });
}

// what labels a failing row through the streamed message; change edits a fresh copy of ValidJob;
// message is compared with exact string equality.
struct RuleCase {
  const char* what;
  std::function<void(BackupJob&)> change;
  std::string message;  // "" when the job stays acceptable
};

// Expected messages are matched word for word, so any wording change in the engine must be
// mirrored here.
const std::string kName = "Görev adı boş olamaz.";
const std::string kBlank = "Kaynak ve hedef belirtilmeli.";
const std::string kNotFull = R"(Tam yol kullanın (örneğin D:\Veriler veya \\Sunucu\Paylasim).)";
const std::string kNested =
    "Kaynak ve hedef klasörleri aynı veya iç içe olamaz. Ayrı klasörler seçin.";
const std::string kRetry = "Yeniden deneme 1-12 arasında olmalı.";
const std::string kVersions = "Sürüm sınırı 2-100 arasında olmalı.";
const std::string kChange = "Toplu değişiklik eşiği 1-100 olmalı.";
const std::string kVss = "Uzaktaki NAS/SMB paylaşımı için yerel VSS kullanılamaz.";
const std::string kInterval = "Dakika aralığı 1 ile 525600 arasında olmalı.";
const std::string kTime = "Saat HH:mm biçiminde olmalı.";

// Besides the null case, this proves the baseline is valid, which the other tables depend on.
TEST(Validate, NoJobIsRefused) {
  EXPECT_EQ(ErrorText([] { BackupEngine::Validate(nullptr); }), "Görev seçilmedi.");
  EXPECT_EQ(ValidationError(ValidJob()), "");
}

TEST(Validate, EachBrokenRuleGivesItsMessage) {
  const RuleCase cases[] = {
      {"name empty", [](BackupJob& j) { j.Name = ""; }, kName},
      {"name absent", [](BackupJob& j) { j.Name.reset(); }, kName},
      {"name blanks", [](BackupJob& j) { j.Name = " \t\u00A0"; }, kName},
      {"source absent", [](BackupJob& j) { j.SourcePath.reset(); }, kBlank},
      {"source relative", [](BackupJob& j) { j.SourcePath = "Veri"; }, kNotFull},
      {"target blank", [](BackupJob& j) { j.TargetPath = "  "; }, kBlank},
      {"target extended", [](BackupJob& j) { j.TargetPath = R"(\\?\E:\Yedek)"; }, kNotFull},
      {"target inside source", [](BackupJob& j) { j.TargetPath = R"(D:\Veri\Yedek)"; }, kNested},
      {"source inside target", [](BackupJob& j) { j.SourcePath = R"(E:\Yedek\Veri)"; }, kNested},
      {"same, other spelling", [](BackupJob& j) { j.TargetPath = "d:/veri/"; }, kNested},
      {"same after ..", [](BackupJob& j) { j.TargetPath = R"(D:\Veri\alt\..)"; }, kNested},
      {"drive root source", [](BackupJob& j) { j.SourcePath = R"(E:\)"; }, kNested},
      {"same share", [](BackupJob& j) {
         // UNC server and share names are compared without regard to case, so \\nas\YEDEK contains
         // \\NAS\Yedek\a.
         j.SourcePath = R"(\\NAS\Yedek\a)";
         j.TargetPath = R"(\\nas\YEDEK)";
       }, kNested},
      {"retry 0", [](BackupJob& j) { j.RetryCount = 0; }, kRetry},
      {"retry 13", [](BackupJob& j) { j.RetryCount = 13; }, kRetry},
      {"versions 1, feature off", [](BackupJob& j) {
         // The version range is checked even with KeepVersions false, so a disabled feature still
         // needs a number in range.
         j.KeepVersions = false;
         j.MaxVersionsPerFile = 1;
       }, kVersions},
      {"versions 101", [](BackupJob& j) { j.MaxVersionsPerFile = 101; }, kVersions},
      {"change 0, feature off", [](BackupJob& j) {
         // Likewise, MaxChangePercent is range-checked while ProtectMassChanges is off.
         j.ProtectMassChanges = false;
         j.MaxChangePercent = 0;
       }, kChange},
      {"change 101", [](BackupJob& j) { j.MaxChangePercent = 101; }, kChange},
      {"VSS on a share", [](BackupJob& j) {
         j.UseLocalVss = true;
         // Local VSS is refused when the source is a UNC share.
         j.SourcePath = R"(\\NAS\Veri)";
       }, kVss},
      {"interval 0", [](BackupJob& j) { j.IntervalMinutes = 0; }, kInterval},
      {"interval negative", [](BackupJob& j) { j.IntervalMinutes = -60; }, kInterval},
      {"interval 525601", [](BackupJob& j) { j.IntervalMinutes = 525601; }, kInterval},
      {"time one-digit hour", [](BackupJob& j) { j.TimeOfDay = "2:00"; }, kTime},
      {"time hour 24", [](BackupJob& j) { j.TimeOfDay = "24:00"; }, kTime},
      {"time minute 60", [](BackupJob& j) { j.TimeOfDay = "02:60"; }, kTime},
      {"time blank before", [](BackupJob& j) { j.TimeOfDay = " 02:00"; }, kTime},
      {"time blank after", [](BackupJob& j) { j.TimeOfDay = "02:00 "; }, kTime},
      {"time dot", [](BackupJob& j) { j.TimeOfDay = "02.00"; }, kTime},
      {"time seconds", [](BackupJob& j) { j.TimeOfDay = "02:00:00"; }, kTime},
      {"time empty", [](BackupJob& j) { j.TimeOfDay = ""; }, kTime},
      {"time absent", [](BackupJob& j) { j.TimeOfDay.reset(); }, kTime},
      {"time daily", [](BackupJob& j) {
         // The other time rows keep ValidJob's schedule mode; this row shows that the strict HH:mm
         // form also applies in Daily mode.
         j.ScheduleMode = ScheduleMode::Daily;
         j.TimeOfDay = "7:30";
       }, kTime},
  };
  for (const RuleCase& c : cases) {
    // A fresh job for each row keeps one row's changes from leaking into the next.
    BackupJob job = ValidJob();
    c.change(job);
    EXPECT_EQ(ValidationError(job), c.message) << c.what;
  }
}

// The accepted bounds are inclusive: retry 1..12, versions 2..100, change 1..100, interval
// 1..525600 minutes, time 00:00..23:59. In Daily mode the interval is not checked at all.
TEST(Validate, BoundsAndUntestedSettingsAreAccepted) {
  const RuleCase cases[] = {
      {"retry 1", [](BackupJob& j) { j.RetryCount = 1; }, ""},
      {"retry 12", [](BackupJob& j) { j.RetryCount = 12; }, ""},
      {"versions 2", [](BackupJob& j) { j.MaxVersionsPerFile = 2; }, ""},
      {"versions 100", [](BackupJob& j) { j.MaxVersionsPerFile = 100; }, ""},
      {"change 1", [](BackupJob& j) { j.MaxChangePercent = 1; }, ""},
      {"change 100", [](BackupJob& j) { j.MaxChangePercent = 100; }, ""},
      {"interval 1", [](BackupJob& j) { j.IntervalMinutes = 1; }, ""},
      {"interval 525600", [](BackupJob& j) { j.IntervalMinutes = 525600; }, ""},
      {"interval unused when daily", [](BackupJob& j) {
         j.ScheduleMode = ScheduleMode::Daily;
         j.IntervalMinutes = 0;
       }, ""},
      {"time 00:00", [](BackupJob& j) { j.TimeOfDay = "00:00"; }, ""},
      {"time 23:59", [](BackupJob& j) { j.TimeOfDay = "23:59"; }, ""},
      {"VSS on a drive", [](BackupJob& j) { j.UseLocalVss = true; }, ""},
      {"sibling folders", [](BackupJob& j) { j.TargetPath = R"(D:\Veri2)"; }, ""},
      {"mapped drive and share", [](BackupJob& j) {
         // A letter other than C: is not resolved to a share, so Z:\Yedek\a and \\NAS\Yedek are
         // treated as unrelated.
         j.SourcePath = R"(Z:\Yedek\a)";
         j.TargetPath = R"(\\NAS\Yedek)";
       }, ""},
      {"paths with blanks and slashes", [](BackupJob& j) {
         // Surrounding blanks and forward slashes still count as a full path on the same drive.
         j.SourcePath = " d:/Veri/ ";
         j.TargetPath = R"(\\NAS\Yedek\)";
       }, ""},
      {"bandwidth and retention", [](BackupJob& j) {
         // Negative values pass, so Validate applies no range to these two fields.
         j.BandwidthLimitKBs = -5;
         j.RetentionDays = -1;
       }, ""},
  };
  for (const RuleCase& c : cases) {
    BackupJob job = ValidJob();
    c.change(job);
    EXPECT_EQ(ValidationError(job), c.message) << c.what;
  }
}

// The rows pin this order: name, then source, then target, then nesting, then retry before
// versions and change, then VSS, then interval before time.
TEST(Validate, OnlyTheFirstBrokenRuleIsReported) {
  const RuleCase cases[] = {
      {"blank name before broken paths", [](BackupJob& j) {
         j.Name = " ";
         j.SourcePath = "Veri";
         j.TargetPath.reset();
       }, kName},
      {"source before target", [](BackupJob& j) {
         // An empty source beside a relative target gives the blank-path message, so the source is
         // reported before the target's form is checked.
         j.SourcePath = "";
         j.TargetPath = "Yedek";
       }, kBlank},
      {"nesting before ranges", [](BackupJob& j) {
         j.TargetPath = R"(D:\Veri\x)";
         j.RetryCount = 0;
       }, kNested},
      {"retry before versions", [](BackupJob& j) {
         j.RetryCount = 99;
         j.MaxVersionsPerFile = 0;
         j.MaxChangePercent = 0;
       }, kRetry},
      {"VSS before interval and time", [](BackupJob& j) {
         j.UseLocalVss = true;
         j.SourcePath = R"(\\NAS\Veri)";
         j.IntervalMinutes = 0;
         j.TimeOfDay = "x";
       }, kVss},
      {"interval before time", [](BackupJob& j) {
         j.IntervalMinutes = 0;
         j.TimeOfDay = "x";
       }, kInterval},
  };
  for (const RuleCase& c : cases) {
    BackupJob job = ValidJob();
    c.change(job);
    EXPECT_EQ(ValidationError(job), c.message) << c.what;
  }
}

// Drive letters other than C: are folders of the root file system on Linux,
// so two letters can name one tree.
TEST(Validate, PathsThatMeetThroughTheDriveMappingAreNested) {
  // SetDriveTableForTests replaces a table that other tests read, so the machine table is saved
  // here and restored at the end.
  const platform::linux_impl::DriveTable previous = platform::linux_impl::MachineDriveTable();
  platform::linux_impl::SetDriveTableForTests(
      platform::linux_impl::ParseDriveTable("D=/srv/d\nE=/srv/e\nF=/srv/d/f\n"));
  struct Case {
    const char* source;
    const char* target;
    std::string message;
  } cases[] = {
      {R"(C:\srv)", R"(D:\Yedek)", kNested},
      {R"(D:\Veri)", R"(c:/srv/d/veri/yedek)", kNested},
      {R"(C:\)", R"(E:\Yedek)", kNested},
      {R"(D:\)", R"(F:\Yedek)", kNested},
      {R"(F:\)", R"(D:\f)", kNested},
      {R"(D:\Veri)", R"(E:\Veri)", ""},
      {R"(C:\srv\dx)", R"(D:\Yedek)", ""},
      {R"(C:\srv\d2)", R"(D:\)", ""},
      {R"(\\nas\srv)", R"(D:\Yedek)", ""},
      {R"(G:\Veri)", R"(C:\Yedek)", ""},  // an unmapped letter stays as written
  };
  for (const Case& c : cases) {
    BackupJob job = ValidJob();
    job.SourcePath = c.source;
    job.TargetPath = c.target;
    EXPECT_EQ(ValidationError(job), c.message) << c.source << " | " << c.target;
  }
  // Restores the saved table so later tests see the machine mapping again.
  platform::linux_impl::SetDriveTableForTests(previous);
}

// Validate receives a non-const pointer, yet the stored text must stay as typed; any normalisation
// is used only for comparison.
TEST(Validate, KeepsThePathsAsEntered) {
  BackupJob job = ValidJob();
  job.SourcePath = " d:/Veri/./alt/ ";
  job.TargetPath = R"(E:\Yedek\\)";
  BackupEngine::Validate(&job);
  EXPECT_EQ(job.SourcePath, " d:/Veri/./alt/ ");
  EXPECT_EQ(job.TargetPath, R"(E:\Yedek\\)");
}

// hour and minute are checked only when ok is true.
struct TimeCase {
  std::optional<std::string> text;
  bool ok;
  int hour, minute;
};

// Only two digits, a colon and two digits are accepted, with hour 00-23 and minute 00-59. A sign,
// a third digit, another separator, an empty string and nullopt are all refused.
TEST(ParseTimeOfDay, ExactlyTwoDigitsColonTwoDigits) {
  const TimeCase cases[] = {
      {"00:00", true, 0, 0},   {"23:59", true, 23, 59}, {"02:05", true, 2, 5},
      {"24:00", false, 0, 0},  {"23:60", false, 0, 0},  {"2:00", false, 0, 0},
      {"02:0", false, 0, 0},   {"002:00", false, 0, 0}, {"02-00", false, 0, 0},
      {"ab:cd", false, 0, 0},  {"+2:00", false, 0, 0},  {"", false, 0, 0},
      {std::nullopt, false, 0, 0},
  };
  for (const TimeCase& c : cases) {
    // The outputs start at -1, so a passing row proves that the parser wrote both of them.
    int hour = -1, minute = -1;
    // value_or("-") labels the nullopt row in a failure message.
    EXPECT_EQ(BackupEngine::ParseTimeOfDay(c.text, hour, minute), c.ok) << c.text.value_or("-");
    if (c.ok) {
      EXPECT_EQ(hour, c.hour);
      EXPECT_EQ(minute, c.minute);
    }
  }
}

}  // namespace
}  // namespace zeva
