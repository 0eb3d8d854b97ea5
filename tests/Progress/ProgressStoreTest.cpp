// The progress file: its name from any written form of the job id, its
// document, reading a damaged or held file, and the age rule.

#include <gtest/gtest.h>

#include <string>

#include "LiveProgress/LiveProgress.h"
#include "Models/Paths.h"
#include "Progress/ProgressTestEnv.h"

namespace zeva {
namespace {

// The lower-case, 32-digit form from which every accepted id form derives its file name.
constexpr const char* kCanonical = "3f2504e04f8941d39a0c0305e82c3301";

// Compares these twelve fields one by one, so a failure names the field that differs.
void ExpectSame(const ProgressInfo& expected, const ProgressInfo& actual) {
  EXPECT_EQ(expected.JobId, actual.JobId);
  EXPECT_EQ(expected.UpdatedUtc, actual.UpdatedUtc);
  EXPECT_EQ(expected.Phase, actual.Phase);
  EXPECT_EQ(expected.Running, actual.Running);
  EXPECT_EQ(expected.Scanned, actual.Scanned);
  EXPECT_EQ(expected.Total, actual.Total);
  EXPECT_EQ(expected.Processed, actual.Processed);
  EXPECT_EQ(expected.Copied, actual.Copied);
  EXPECT_EQ(expected.Skipped, actual.Skipped);
  EXPECT_EQ(expected.Errors, actual.Errors);
  EXPECT_EQ(expected.CurrentBytes, actual.CurrentBytes);
  EXPECT_EQ(expected.CurrentTotal, actual.CurrentTotal);
}

// Passes only when the call throws ZevaError with this message. Returning normally records a
// failure, and any other exception escapes the check.
void ExpectRefused(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const ZevaError& e) {
    EXPECT_STREQ("Geçersiz görev kimliği.", e.what());
  }
}

class ProgressStoreTest : public ::testing::Test {
 protected:
  std::string FileOf(const std::string& guid) { return Paths::Join(Paths::Progress(), guid + ".xml"); }

  progresstest::TestEnv env;
  platform::Env::Scope scope{env};
};

TEST_F(ProgressStoreTest, EveryUsualGuidFormNamesTheSameFile) {
  // The accepted forms are plain, hyphenated, in braces and in parentheses, each in any letter
  // case. Case may even be mixed inside one id.
  const char* forms[] = {
      "3f2504e04f8941d39a0c0305e82c3301",
      "3F2504E04F8941D39A0C0305E82C3301",
      "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
      "3F2504E0-4F89-41D3-9A0C-0305E82C3301",
      "{3f2504e0-4f89-41d3-9a0c-0305E82C3301}",
      "(3F2504E0-4f89-41d3-9a0c-0305e82c3301)",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    EXPECT_EQ(kCanonical, ProgressStore::CanonicalGuid(form));
    EXPECT_EQ(FileOf(kCanonical), ProgressStore::FilePath(form));
  }

  ProgressInfo info;
  info.JobId = "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}";
  ProgressStore::Write(info);
  // Writing under the braced form creates just one file, and its name is the canonical form.
  EXPECT_EQ(std::vector<std::string>{FileOf(kCanonical)}, env.files.FilesBelow(Paths::Progress()));
  const auto read = ProgressStore::Read(kCanonical);
  ASSERT_TRUE(read);
  EXPECT_EQ(info.JobId, read->JobId);  // the id is stored as the job has it
}

TEST_F(ProgressStoreTest, IdThatIsNotAGuidIsRefusedEverywhere) {
  // The refused ids include wrong lengths, a non-hex digit, a leading space, misplaced hyphens,
  // braces around the unhyphenated form, mismatched brackets, and ids that read as paths.
  const char* ids[] = {
      "",
      "yedek",
      "3f2504e04f8941d39a0c0305e82c330",    // 31 digits
      "3f2504e04f8941d39a0c0305e82c33011",  // 33 digits
      "3f2504e04f8941d39a0c0305e82c330g",
      " 3f2504e04f8941d39a0c0305e82c3301",
      "3f2504e0-4f89-41d3-9a0c0-305e82c3301",    // hyphen out of place
      "3f2504e0-4f89-41d3-9a0c-0305e82c330-",
      "{3f2504e04f8941d39a0c0305e82c3301}",      // braces only around the hyphenated form
      "{3f2504e0-4f89-41d3-9a0c-0305e82c3301)",  // mismatched
      "..\\..\\Windows\\win",
      "3f2504e0\\..\\..\\..\\x\\3f2504e04f89",
  };
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(ProgressStore::CanonicalGuid(id));
    ExpectRefused([&] { ProgressStore::FilePath(id); });
    ExpectRefused([&] { ProgressStore::Read(id); });
    ProgressInfo info;
    info.JobId = id;
    ExpectRefused([&] { ProgressStore::Write(info); });
  }
  // None of the refused calls created the Progress folder.
  EXPECT_FALSE(env.files.Exists(Paths::Progress()));
}

TEST_F(ProgressStoreTest, DocumentHasTheElementsSetupReadsInRecordOrder) {
  ProgressInfo info;
  info.JobId = kCanonical;
  // The last argument is a seven-digit fraction of a second. 1234500 is written as .12345, with
  // trailing zeros dropped.
  info.UpdatedUtc = FromCivil(2026, 3, 4, 5, 6, 7, 1234500);
  info.Phase = kPhaseCopying;
  info.Running = true;
  info.Scanned = 120;
  info.Total = 100;
  info.Processed = 40;
  info.Copied = 30;
  info.Skipped = 9;
  info.Errors = 1;
  info.CurrentBytes = 5'000'000'000;
  // Both byte counts are larger than a 32-bit integer can hold, and they must be written in full.
  info.CurrentTotal = 8'589'934'592;
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<ProgressInfo>\n"
      "  <JobId>3f2504e04f8941d39a0c0305e82c3301</JobId>\n"
      "  <UpdatedUtc>2026-03-04T05:06:07.12345Z</UpdatedUtc>\n"
      "  <Phase>Kopyalanıyor</Phase>\n"
      "  <Running>true</Running>\n"
      "  <Scanned>120</Scanned>\n"
      "  <Total>100</Total>\n"
      "  <Processed>40</Processed>\n"
      "  <Copied>30</Copied>\n"
      "  <Skipped>9</Skipped>\n"
      "  <Errors>1</Errors>\n"
      "  <CurrentBytes>5000000000</CurrentBytes>\n"
      "  <CurrentTotal>8589934592</CurrentTotal>\n"
      "</ProgressInfo>\n",
      ProgressStore::Format(info));
}

TEST_F(ProgressStoreTest, RoundTripKeepsEveryValue) {
  ProgressInfo edge;
  edge.JobId = "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}";
  edge.UpdatedUtc = FromCivil(9999, 12, 31, 23, 59, 59, 9999999);
  // XML special characters, quotes, CR LF and a tab all have to survive escaping and parsing
  // unchanged.
  edge.Phase = "Hatalı / kısmi <&> \"ş\"\r\n\tİ";
  edge.Running = false;
  // These extremes of each integer type, negative values included, must round-trip exactly.
  edge.Scanned = INT32_MAX;
  edge.Total = INT32_MIN;
  edge.Processed = -1;
  edge.CurrentBytes = INT64_MAX;
  edge.CurrentTotal = INT64_MIN;
  ProgressInfo never;  // minimum time, empty id and phase
  never.Phase.clear();

  for (const ProgressInfo& info : {edge, never}) {
    ExpectSame(info, ProgressStore::Parse(ProgressStore::Format(info)));
  }
}

TEST_F(ProgressStoreTest, ReadsHandWrittenDocuments) {
  // The parser accepts an attribute on the root, spaces around numbers, "1" as true, a leading
  // plus sign, an unknown element, and any element order. The offset time 08:06:07+03:00 becomes
  // 05:06:07 UTC.
  const ProgressInfo read = ProgressStore::Parse(
      "<ProgressInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<Running> 1 </Running><Phase>Kaynak taranıyor</Phase><Extra>x</Extra>"
      "<UpdatedUtc>2026-03-04T08:06:07.1234567+03:00</UpdatedUtc>"
      "<Scanned> 7 </Scanned><CurrentBytes>+42</CurrentBytes></ProgressInfo>");
  EXPECT_TRUE(read.Running);
  EXPECT_EQ("Kaynak taranıyor", read.Phase);
  EXPECT_EQ(FromCivil(2026, 3, 4, 5, 6, 7, 1234567), read.UpdatedUtc);
  EXPECT_EQ(7, read.Scanned);
  EXPECT_EQ(42, read.CurrentBytes);
  EXPECT_EQ(0, read.Total);  // missing elements keep their defaults
}

TEST_F(ProgressStoreTest, MissingDamagedOrHeldFileReadsAsNone) {
  EXPECT_FALSE(ProgressStore::Read(kCanonical));  // no folder, no file

  // Each of these must read as nothing. The cases are an empty file, an unclosed root, a wrong end
  // tag, a wrong root name, a non-boolean value, 2147483648 (one above the 32-bit maximum), a
  // number with a unit, and an unreadable time.
  const char* damaged[] = {
      "",
      "<ProgressInfo><JobId>x</JobId>",
      "<ProgressInfo><Running>true</Running></Progress>",
      "<StatusInfo><Running>true</Running></StatusInfo>",
      "<ProgressInfo><Running>evet</Running></ProgressInfo>",
      "<ProgressInfo><Scanned>2147483648</Scanned></ProgressInfo>",
      "<ProgressInfo><CurrentBytes>12 MB</CurrentBytes></ProgressInfo>",
      "<ProgressInfo><UpdatedUtc>dün</UpdatedUtc></ProgressInfo>",
  };
  for (const char* content : damaged) {
    SCOPED_TRACE(content);
    env.files.PutFile(FileOf(kCanonical), content);
    EXPECT_FALSE(ProgressStore::Read(kCanonical));
  }

  ProgressInfo info;
  info.JobId = kCanonical;
  ProgressStore::Write(info);
  ASSERT_TRUE(ProgressStore::Read(kCanonical));
  // While another holder has the file exclusively, Read reports no record instead of failing.
  env.files.HoldExclusive(FileOf(kCanonical));
  EXPECT_FALSE(ProgressStore::Read(kCanonical));
  env.files.ReleaseExclusive(FileOf(kCanonical));
  // FailNext affects only the next read, so the read after it succeeds.
  env.files.FailNext(platform::fake::FsOp::kReadAll, "*.xml", winerr::kAccessDenied);
  EXPECT_FALSE(ProgressStore::Read(kCanonical));
  EXPECT_TRUE(ProgressStore::Read(kCanonical));
}

TEST_F(ProgressStoreTest, RecentMeansRunningAndWrittenUnderTwoMinutesAgo) {
  const Ticks now = env.clock.UtcNow();
  struct Case {
    const char* name;
    bool running;
    Ticks updated;
    bool recent;
  };
  // The limit is strict: one tick under two minutes is recent, and exactly two minutes is not.
  const Case cases[] = {
      {"30 s ago", true, now - 30 * kTicksPerSecond, true},
      {"just now", true, now, true},
      {"just under 2 min", true, now - 2 * kTicksPerMinute + 1, true},
      {"exactly 2 min", true, now - 2 * kTicksPerMinute, false},
      {"3 min ago", true, now - 3 * kTicksPerMinute, false},
      {"never written", true, kMinTime, false},
      {"finished just now", false, now, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressInfo info;
    info.Running = c.running;
    info.UpdatedUtc = c.updated;
    EXPECT_EQ(c.recent, ProgressStore::Recent(info));
  }
  // A missing record is never recent.
  EXPECT_FALSE(ProgressStore::Recent(std::nullopt));
}

}  // namespace
}  // namespace zeva
