/*
 * Tests the XML form of the job and status stores: FormatJobs and FormatStatuses write each field
 * as a child element in a fixed order, and ParseJobs and ParseStatuses read them back, accepting
 * hand edits, old files and lenient value forms. Round trips are compared through Fields, which
 * ties every member into a tuple so one == covers them all, and ElementNames pulls the child
 * element names out of the written text to check their order and presence. Bad input comes out as
 * ZevaError naming the file, entry and field.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "Models/Storage.h"

namespace zeva {
namespace {

using ::testing::ElementsAreArray;

// A field added to BackupJob must be added here too, or the round-trip tests will not notice it
// getting lost.
auto Fields(const BackupJob& j) {
  return std::tie(j.Id, j.Name, j.SourcePath, j.TargetPath, j.ConflictMode, j.CompareHash,
                  j.ScheduleMode, j.IntervalMinutes, j.TimeOfDay, j.WeekDay, j.Enabled,
                  j.UseNetworkCredentials, j.VerifyAfterCopy, j.KeepVersions,
                  j.MaxVersionsPerFile, j.RetentionDays, j.ResumeInterruptedTransfers,
                  j.RetryCount, j.BandwidthLimitKBs, j.ProtectMassChanges, j.MaxChangePercent,
                  j.PreserveNtfsAcl, j.RestoreSampleTest, j.RequireDestinationIdentity,
                  j.UseLocalVss);
}

auto Fields(const JobStatus& s) {
  return std::tie(s.JobId, s.LastAttemptUtc, s.LastSuccessUtc, s.Result, s.Copied, s.Skipped,
                  s.Errors);
}

// Every field away from its default, texts with markup and Turkish letters.
BackupJob UnusualJob() {
  BackupJob j;
  j.Name = "Muhasebe <&> \"İşçi\" 'ğüşıöç'";
  j.SourcePath = "\\\\NAS\\Paylaşım\\Veri";
  // CR and LF inside a stored value must survive the trip unchanged, unlike in log lines.
  j.TargetPath = "D:\\Yedek\r\nikinci satır\r";
  j.ConflictMode = ConflictMode::OverwriteAlways;
  j.CompareHash = true;
  j.ScheduleMode = ScheduleMode::Weekly;
  // The lowest int32, written as -2147483647 - 1 because the literal 2147483648 is not an int.
  j.IntervalMinutes = -2147483647 - 1;
  j.TimeOfDay = "23:59";
  j.WeekDay = DayOfWeek::Saturday;
  j.Enabled = false;
  j.UseNetworkCredentials = true;
  j.VerifyAfterCopy = false;
  j.KeepVersions = false;
  j.MaxVersionsPerFile = 100;
  j.RetentionDays = -1;
  j.ResumeInterruptedTransfers = false;
  j.RetryCount = 12;
  j.BandwidthLimitKBs = 2147483647;
  j.ProtectMassChanges = false;
  j.MaxChangePercent = 1;
  j.PreserveNtfsAcl = true;
  j.RestoreSampleTest = true;
  j.RequireDestinationIdentity = false;
  j.UseLocalVss = true;
  return j;
}

// Takes the body of the first parent element, matched lazily so it stops at the first closing tag,
// then collects the name of every opening or self-closing tag in it; closing tags begin with "</"
// and so never match the letter class.
std::vector<std::string> ElementNames(const std::string& xml, const std::string& parent) {
  std::smatch inner;
  EXPECT_TRUE(std::regex_search(xml, inner, std::regex("<" + parent + ">([\\s\\S]*?)</" + parent + ">")));
  std::vector<std::string> names;
  std::string body = inner[1];
  std::regex tag("<([A-Za-z]+)[ />]");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), tag); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

TEST(StorageFormatTest, JobsRoundTripWithEveryFieldAndTextForm) {
  BackupJob absentTexts;
  BackupJob emptyTexts;
  emptyTexts.Name = "";
  emptyTexts.SourcePath = "";
  emptyTexts.TargetPath = "  ";
  emptyTexts.TimeOfDay = "";
  // A job with every field changed, a default job, a second default whose texts stay absent, and
  // one with empty or blank texts, so absent and empty must read back differently.
  JobList jobs{{UnusualJob(), BackupJob(), absentTexts, emptyTexts}};

  JobList back = Storage::ParseJobs(Storage::FormatJobs(jobs));

  ASSERT_EQ(back.Items.size(), jobs.Items.size());
  for (size_t i = 0; i < jobs.Items.size(); ++i)
    EXPECT_TRUE(Fields(back.Items[i]) == Fields(jobs.Items[i])) << "job " << i;
  // An absent Name stays absent, while an empty Name and a blank TargetPath come back as written:
  // texts are not trimmed.
  EXPECT_FALSE(back.Items[2].Name);
  EXPECT_EQ(back.Items[3].Name, "");
  EXPECT_EQ(back.Items[3].TargetPath, "  ");
}

// Unlike Name, these two texts have a default: when the element is missing, parsing fills in
// "02:00" for TimeOfDay and kResultNeverRun for Result.
TEST(StorageFormatTest, AnAbsentTextReadsBackAsItsDefault) {
  BackupJob job;
  job.TimeOfDay.reset();
  JobStatus status;
  status.Result.reset();
  EXPECT_EQ(Storage::ParseJobs(Storage::FormatJobs(JobList{{job}})).Items.at(0).TimeOfDay, "02:00");
  EXPECT_EQ(Storage::ParseStatuses(Storage::FormatStatuses(StatusList{{status}})).Items.at(0).Result,
            kResultNeverRun);
}

TEST(StorageFormatTest, JobElementsFollowTheFieldOrderAndAbsentTextsHaveNone) {
  const std::string full = Storage::FormatJobs(JobList{{UnusualJob()}});
  const char* order[] = {"Id", "Name", "SourcePath", "TargetPath", "ConflictMode", "CompareHash",
                         "ScheduleMode", "IntervalMinutes", "TimeOfDay", "WeekDay", "Enabled",
                         "UseNetworkCredentials", "VerifyAfterCopy", "KeepVersions",
                         "MaxVersionsPerFile", "RetentionDays", "ResumeInterruptedTransfers",
                         "RetryCount", "BandwidthLimitKBs", "ProtectMassChanges",
                         "MaxChangePercent", "PreserveNtfsAcl", "RestoreSampleTest",
                         "RequireDestinationIdentity", "UseLocalVss"};
  // For a job with every text set, the Job children appear exactly in this order, one per field.
  EXPECT_THAT(ElementNames(full, "Job"), ElementsAreArray(order));
  EXPECT_NE(full.find("<ConflictMode>OverwriteAlways</ConflictMode>"), std::string::npos);
  // The lowest int32 is written in full as -2147483648.
  EXPECT_NE(full.find("<IntervalMinutes>-2147483648</IntervalMinutes>"), std::string::npos);
  EXPECT_NE(full.find("<Enabled>false</Enabled>"), std::string::npos);
  EXPECT_NE(full.find("<WeekDay>Saturday</WeekDay>"), std::string::npos);
  // The markup characters in the Name are written as entities.
  EXPECT_NE(full.find("&lt;&amp;&gt;"), std::string::npos);

  // A default job leaves SourcePath and TargetPath absent and absent texts write no element: 25
  // fields less these two gives 23, with ConflictMode moving up right after Name.
  BackupJob sparse;
  sparse.Name = "";
  const std::string xml = Storage::FormatJobs(JobList{{sparse}});
  std::vector<std::string> names = ElementNames(xml, "Job");
  EXPECT_EQ(names.size(), 23u);  // no SourcePath, no TargetPath
  EXPECT_EQ(names[1], "Name");
  EXPECT_EQ(names[2], "ConflictMode");
}

TEST(StorageFormatTest, DocumentsAreUtf8WithoutByteOrderMark) {
  const std::string jobs = Storage::FormatJobs(JobList{});
  // The "<?xml" declaration at offset 0 shows that nothing, no byte order mark included, comes
  // before it.
  EXPECT_EQ(jobs.rfind("<?xml", 0), 0u);
  EXPECT_NE(jobs.find("<BackupJobs"), std::string::npos);
  // An empty list still writes a root element and parses back to no items.
  EXPECT_TRUE(Storage::ParseJobs(jobs).Items.empty());
  const std::string statuses = Storage::FormatStatuses(StatusList{});
  EXPECT_EQ(statuses.rfind("<?xml", 0), 0u);
  EXPECT_NE(statuses.find("<BackupStatuses"), std::string::npos);
}

TEST(StorageFormatTest, StatusesRoundTripWithTimeForms) {
  JobStatus recorded;
  recorded.JobId = "0123456789abcdef0123456789abcdef";
  // 1234500 ticks is 0.12345 s with seven fraction digits; the written text keeps only the digits
  // needed, and a whole second gets no fraction at all.
  recorded.LastAttemptUtc = FromCivil(2026, 12, 16, 7, 58, 10, 1234500);
  recorded.LastSuccessUtc = FromCivil(2026, 12, 15, 7, 58, 10);
  recorded.Result = kResultPartial;
  recorded.Copied = 2147483647;
  recorded.Skipped = 0;
  recorded.Errors = -3;
  JobStatus empty;
  empty.JobId = "";
  empty.Result = "";
  // A recorded status with extreme and negative counts, a default one and one with empty texts.
  StatusList list{{recorded, JobStatus(), empty}};

  const std::string xml = Storage::FormatStatuses(list);
  EXPECT_NE(xml.find("<LastAttemptUtc>2026-12-16T07:58:10.12345Z</LastAttemptUtc>"),
            std::string::npos);
  EXPECT_NE(xml.find("<LastSuccessUtc>2026-12-15T07:58:10Z</LastSuccessUtc>"), std::string::npos);
  // The default JobStatus has kMinTime as LastAttemptUtc, written without a Z suffix.
  EXPECT_NE(xml.find("<LastAttemptUtc>0001-01-01T00:00:00</LastAttemptUtc>"), std::string::npos);
  EXPECT_THAT(ElementNames(xml, "Status"),
              ElementsAreArray({"JobId", "LastAttemptUtc", "LastSuccessUtc", "Result", "Copied",
                                "Skipped", "Errors"}));

  StatusList back = Storage::ParseStatuses(xml);
  ASSERT_EQ(back.Items.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(Fields(back.Items[i]) == Fields(list.Items[i])) << i;
}

// A hand-edited file with a comment, namespaces, unknown elements and attributes, fields in any
// order and a lowercase job element; only elements named exactly Job become items, so it yields
// two.
TEST(StorageFormatTest, ReadsHandWrittenJobsInAnyOrderIgnoringUnknownParts) {
  const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<BackupJobs xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns:xsd="http://www.w3.org/2001/XMLSchema">
  <!-- elle düzenlendi -->
  <Extra>yok sayılır</Extra>
  <Job sürüm="2">
    <UseLocalVss>true</UseLocalVss>
    <WeekDay>Friday</WeekDay>
    <Unknown a="1"><Nested>5</Nested></Unknown>
    <Name>Satış</Name>
    <ScheduleMode>Weekly</ScheduleMode>
    <Id>11111111111111111111111111111111</Id>
    <TimeOfDay/>
  </Job>
  <job><Name>küçük harfli öğe yok sayılır</Name></job>
  <Job><Id>22222222222222222222222222222222</Id></Job>
</BackupJobs>)";
  JobList jobs = Storage::ParseJobs(xml);
  ASSERT_EQ(jobs.Items.size(), 2u);
  const BackupJob& j = jobs.Items[0];
  EXPECT_EQ(j.Id, "11111111111111111111111111111111");
  EXPECT_EQ(j.Name, "Satış");
  EXPECT_EQ(j.ScheduleMode, ScheduleMode::Weekly);
  EXPECT_EQ(j.WeekDay, DayOfWeek::Friday);
  EXPECT_TRUE(j.UseLocalVss);
  EXPECT_EQ(j.TimeOfDay, "");  // present but empty: not the default
  // SourcePath is not in the file, so it stays absent.
  EXPECT_FALSE(j.SourcePath);
  EXPECT_EQ(jobs.Items[1].Id, "22222222222222222222222222222222");
}

// A file holding only the first twelve fields; every field after UseNetworkCredentials must take
// the value checked below.
TEST(StorageFormatTest, OldJobWithoutTheLaterFieldsGetsTheirDefaults) {
  const std::string xml = R"(<BackupJobs><Job>
    <Id>33333333333333333333333333333333</Id><Name>Eski</Name>
    <SourcePath>C:\Veri</SourcePath><TargetPath>\\NAS\Yedek</TargetPath>
    <ConflictMode>SkipExisting</ConflictMode><CompareHash>true</CompareHash>
    <ScheduleMode>Daily</ScheduleMode><IntervalMinutes>15</IntervalMinutes>
    <TimeOfDay>03:30</TimeOfDay><WeekDay>Monday</WeekDay><Enabled>false</Enabled>
    <UseNetworkCredentials>true</UseNetworkCredentials>
  </Job></BackupJobs>)";
  BackupJob j = Storage::ParseJobs(xml).Items.at(0);
  EXPECT_EQ(j.ConflictMode, ConflictMode::SkipExisting);
  EXPECT_EQ(j.IntervalMinutes, 15);
  EXPECT_FALSE(j.Enabled);
  EXPECT_TRUE(j.UseNetworkCredentials);

  EXPECT_TRUE(j.VerifyAfterCopy);
  EXPECT_TRUE(j.KeepVersions);
  EXPECT_EQ(j.MaxVersionsPerFile, 10);
  EXPECT_EQ(j.RetentionDays, 90);
  EXPECT_TRUE(j.ResumeInterruptedTransfers);
  EXPECT_EQ(j.RetryCount, 3);
  EXPECT_EQ(j.BandwidthLimitKBs, 0);
  EXPECT_TRUE(j.ProtectMassChanges);
  EXPECT_EQ(j.MaxChangePercent, 60);
  EXPECT_FALSE(j.PreserveNtfsAcl);
  EXPECT_FALSE(j.RestoreSampleTest);
  EXPECT_TRUE(j.RequireDestinationIdentity);
  EXPECT_FALSE(j.UseLocalVss);
}

// With no Id, each parse generates a new 32-digit lowercase hex id, so the same text gives
// different ids on two loads.
TEST(StorageFormatTest, JobWithoutIdGetsANewIdAtEachLoad) {
  const std::string xml = "<BackupJobs><Job><Name>Kimliksiz</Name></Job></BackupJobs>";
  const std::string first = Storage::ParseJobs(xml).Items.at(0).Id;
  const std::string second = Storage::ParseJobs(xml).Items.at(0).Id;
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  EXPECT_NE(first, second);
}

// ParseFlag accepts true, false, 1 and 0 with whitespace around them; the same forms are checked
// through ParseJobs for two flag fields.
TEST(StorageFormatTest, FlagsNumbersAndTimesAcceptTheirLenientForms) {
  struct FlagCase {
    const char* text;
    bool value;
  } flags[] = {{"true", true}, {"false", false}, {"1", true}, {"0", false},
               {" \n\ttrue\r\n ", true}, {"  0 ", false}};
  for (const auto& c : flags) {
    EXPECT_EQ(Storage::ParseFlag(c.text), c.value) << c.text;
    const std::string xml = std::string("<BackupJobs><Job><Enabled>") + c.text +
                            "</Enabled><CompareHash>" + c.text +
                            "</CompareHash></Job></BackupJobs>";
    BackupJob j = Storage::ParseJobs(xml).Items.at(0);
    EXPECT_EQ(j.Enabled, c.value) << c.text;
    EXPECT_EQ(j.CompareHash, c.value) << c.text;
  }

  // Integers accept surrounding whitespace, a plus sign, leading zeros and both ends of the int32
  // range.
  struct IntCase {
    const char* text;
    int32_t value;
  } ints[] = {{"42", 42}, {" -7 ", -7}, {"+5", 5}, {"\n2147483647\n", 2147483647},
              {"-2147483648", -2147483647 - 1}, {"007", 7}};
  for (const auto& c : ints) {
    const std::string xml = std::string("<BackupJobs><Job><RetryCount>") + c.text +
                            "</RetryCount></Job></BackupJobs>";
    EXPECT_EQ(Storage::ParseJobs(xml).Items.at(0).RetryCount, c.value) << c.text;
  }

  // No zone and Z both mean UTC; a fraction of one to seven digits counts in 100 ns ticks, so ".5"
  // is 5000000, and an offset is taken off: 10:58:10+03:00 is 07:58:10 UTC.
  struct TimeCase {
    const char* text;
    Ticks value;
  } times[] = {
      {"2026-12-16T07:58:10", FromCivil(2026, 12, 16, 7, 58, 10)},  // no zone: UTC
      {"2026-12-16T07:58:10Z", FromCivil(2026, 12, 16, 7, 58, 10)},
      {"2026-12-16T07:58:10.1234567Z", FromCivil(2026, 12, 16, 7, 58, 10, 1234567)},
      {"2026-12-16T07:58:10.5", FromCivil(2026, 12, 16, 7, 58, 10, 5000000)},
      {"2026-12-16T10:58:10+03:00", FromCivil(2026, 12, 16, 7, 58, 10)},
      {" 0001-01-01T00:00:00 ", kMinTime},
  };
  for (const auto& c : times) {
    const std::string xml = std::string("<BackupStatuses><Status><LastSuccessUtc>") + c.text +
                            "</LastSuccessUtc></Status></BackupStatuses>";
    EXPECT_EQ(Storage::ParseStatuses(xml).Items.at(0).LastSuccessUtc, c.value) << c.text;
  }
}

TEST(StorageFormatTest, ValueErrorsNameTheFileTheEntryAndTheField) {
  const std::string xml =
      "<BackupJobs>\n<Job/>\n<Job>\n<IntervalMinutes>abc</IntervalMinutes>\n</Job>\n</BackupJobs>";
  try {
    Storage::ParseJobs(xml);
    FAIL() << "no error";
  } catch (const ZevaError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("jobs.xml okunamadı: ", 0), 0u) << message;
    EXPECT_NE(message.find("satır 4"), std::string::npos) << message;
    EXPECT_NE(message.find("2. Job"), std::string::npos) << message;
    EXPECT_NE(message.find("IntervalMinutes"), std::string::npos) << message;
    EXPECT_NE(message.find("'abc'"), std::string::npos) << message;
  }
  try {
    // The document lacks its closing root tag, so the error is the structural one with the status
    // file name, not a value error about 1e3.
    Storage::ParseStatuses("<BackupStatuses><Status><Copied>1e3</Copied></Status>");
    FAIL() << "no error";
  } catch (const ZevaError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("status.xml okunamadı: XML belgesi bozuk", 0), 0u)
        << e.what();
  }
}

TEST(StorageFormatTest, AnEnumerationValueThatCannotBeWrittenFailsTheFormat) {
  BackupJob j;
  // 7 matches none of the three named ConflictMode values, so it has no text and formatting
  // throws.
  j.ConflictMode = static_cast<ConflictMode>(7);
  EXPECT_THROW(Storage::FormatJobs(JobList{{j}}), ZevaError);
}

}  // namespace
}  // namespace zeva
