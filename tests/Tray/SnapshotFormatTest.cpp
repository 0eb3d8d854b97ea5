/*
 * Tests the XML form of the tray snapshot. Format writes a fixed element order with indentation
 * and leaves out fields that have no text. Parse reads the same form back, and also reads
 * hand-written files that have other element orders, extra whitespace, comments and unknown
 * elements. Damaged documents and values that are not valid throw ZevaError.
 */
#include <gtest/gtest.h>

#include "Common/Error.h"
#include "Tray/TrayTestData.h"

namespace zeva {
namespace {

using traytest::Utc;
namespace Tray = TrayPublicStatus;

TEST(SnapshotFormat, WritesTheElementsInOrderAndLeavesOutFieldsWithoutText) {
  TrayPublicSnapshot snapshot;
  // 1234500 ticks are written as ".12345": trailing zeros are dropped and a "Z" is added.
  snapshot.LastAttemptUtc = Utc(2026, 12, 16, 7, 58, 10, 1234500);
  snapshot.Result = "Başarılı";
  snapshot.Copied = 3;
  snapshot.Skipped = -1;
  // A negative count is written as is, and zero is still written.
  snapshot.Errors = 0;
  // LastSuccessUtc stays the minimum time, LastJobKey stays absent.

  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<ZevaBackupTrayStatus xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
      "  <LastAttemptUtc>2026-12-16T07:58:10.12345Z</LastAttemptUtc>\n"
      "  <LastSuccessUtc>0001-01-01T00:00:00</LastSuccessUtc>\n"
      "  <Result>Başarılı</Result>\n"
      "  <Copied>3</Copied>\n"
      "  <Skipped>-1</Skipped>\n"
      "  <Errors>0</Errors>\n"
      "  <History />\n"
      "</ZevaBackupTrayStatus>\n",
      Tray::Format(snapshot));

  // The entry has no result, so no Result element appears, and a whole second is written without
  // decimals.
  snapshot.History.push_back({Utc(2026, 12, 16, 7, 58, 10), std::nullopt, 1, 2, 3, "k"});
  const std::string withHistory = Tray::Format(snapshot);
  EXPECT_NE(std::string::npos,
            withHistory.find("    <Backup>\n"
                             "      <WhenUtc>2026-12-16T07:58:10Z</WhenUtc>\n"
                             "      <Copied>1</Copied>\n"
                             "      <Skipped>2</Skipped>\n"
                             "      <Errors>3</Errors>\n"
                             "      <JobKey>k</JobKey>\n"
                             "    </Backup>\n"))
      << withHistory;
}

TEST(SnapshotFormat, RoundTripKeepsEveryValue) {
  TrayPublicSnapshot snapshot;
  snapshot.LastAttemptUtc = Utc(2026, 2, 28, 23, 59, 59, 9999999);
  snapshot.LastSuccessUtc = Utc(2025, 1, 1, 0, 0, 0, 1);
  snapshot.Result = "Hatalı / kısmi <&> \"ĞÜŞİÖÇ\"";
  // The int32 limits, a fraction of 9999999 ticks and text that needs escaping must all survive
  // the round trip.
  snapshot.Copied = 2147483647;
  snapshot.Skipped = -2147483647 - 1;
  snapshot.Errors = 42;
  snapshot.LastJobKey = "";  // empty, not absent
  snapshot.History.push_back({kMinTime, std::nullopt, 0, 0, 0, std::nullopt});
  snapshot.History.push_back({Utc(2026, 1, 1, 1, 1, 1), "  ", 1, 2, 3, "0123abcd"});
  snapshot.History.push_back({Utc(2026, 1, 2, 1, 1, 1), "", -4, 5, 6, ""});
  // A carriage return in a text, which XML line-end handling would turn into LF.
  snapshot.History.push_back({Utc(2026, 1, 3, 1, 1, 1), "satır\rsonu\r\n", 7, 8, 9, "\r"});

  // Equality covers an empty key as distinct from an absent one, and a whitespace-only result kept
  // as is.
  traytest::ExpectSameSnapshot(snapshot, Tray::Parse(Tray::Format(snapshot)));
}

// The document has a mark, CRLF endings, attributes in another order, a comment, unknown and
// foreign-namespace elements, padded numbers and free element order.
TEST(SnapshotFormat, ReadsAHandWrittenFileByTheReadingRules) {
  const std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n"
      "<ZevaBackupTrayStatus xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" extra=\"1\">\r\n"
      "  <!-- elle yazıldı -->\r\n"
      "  <History>\r\n"
      "    <Backup><JobKey>b</JobKey><Errors>\t1 </Errors><WhenUtc>2026-03-04T05:06:07</WhenUtc>"
      "<Unknown>x</Unknown></Backup>\r\n"
      "    <Other />\r\n"
      "    <Backup><Result>Durduruldu</Result></Backup>\r\n"
      "  </History>\r\n"
      "  <Errors> 7 </Errors>\r\n"
      "  <Future><Copied>99</Copied></Future>\r\n"
      "  <LastJobKey>b</LastJobKey>\r\n"
      "  <LastAttemptUtc>2026-03-04T08:06:07+03:00</LastAttemptUtc>\r\n"
      "  <Result>Başarılı</Result>\r\n"
      "  <x:Copied xmlns:x=\"urn:other\">abc</x:Copied>\r\n"
      "  <Copied>\n12\n</Copied>\r\n"
      "</ZevaBackupTrayStatus>\r\n";

  TrayPublicSnapshot expected;
  // "08:06:07+03:00" is read as 05:06:07 UTC, and a time without a zone is read as UTC as it
  // stands.
  expected.LastAttemptUtc = Utc(2026, 3, 4, 5, 6, 7);
  expected.Result = "Başarılı";
  expected.Copied = 12;
  expected.Errors = 7;
  expected.LastJobKey = "b";
  expected.History.push_back({Utc(2026, 3, 4, 5, 6, 7), std::nullopt, 0, 0, 1, "b"});
  // A Backup without WhenUtc gets kMinTime, and the unknown <Other /> among the entries is
  // skipped.
  expected.History.push_back({kMinTime, "Durduruldu", 0, 0, 0, std::nullopt});
  traytest::ExpectSameSnapshot(expected, Tray::Parse(xml));
}

TEST(SnapshotFormat, RefusesDamagedDocumentsAndBadValues) {
  const std::string root = "<ZevaBackupTrayStatus>";
  const std::string end = "</ZevaBackupTrayStatus>";
  const struct {
    const char* what;
    // Each document must throw, including 2147483648, one past the int32 maximum, and bad values
    // inside history entries.
    std::string xml;
  } cases[] = {
      {"empty file", ""},
      {"cut off", root + "<Copied>1</Copied>"},
      {"mismatched tags", root + "<Copied>1</Skipped>" + end},
      {"two roots", root + end + root + end},
      {"text beside the root", root + end + "x"},
      {"other root", "<BackupStatuses />"},
      {"not a number", root + "<Copied>abc</Copied>" + end},
      {"empty number", root + "<Errors></Errors>" + end},
      {"beyond 32 bits", root + "<Skipped>2147483648</Skipped>" + end},
      {"decimal", root + "<Copied>1.5</Copied>" + end},
      {"bad time", root + "<LastAttemptUtc>2026-13-01T00:00:00Z</LastAttemptUtc>" + end},
      {"bad time in history",
       root + "<History><Backup><WhenUtc>gestern</WhenUtc></Backup></History>" + end},
      {"bad number in history",
       root + "<History><Backup><Copied>--1</Copied></Backup></History>" + end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(Tray::Parse(c.xml), ZevaError);
  }
}

}  // namespace
}  // namespace zeva
