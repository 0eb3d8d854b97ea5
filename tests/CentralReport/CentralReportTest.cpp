/*
 * Tests the central report tool. ParseStamp reads ISO 8601 times into microseconds, and
 * ReadOverviewLog keeps each job's latest run from a pipe-separated log. CollectRows walks a
 * folder of collected logs into rows labelled by machine, RenderPage turns rows into a static HTML
 * page, and Main ties these to a command line. Local time comes from a LocalZone function passed
 * in, and Main takes the current time as an argument, so every result is fixed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CentralReport.h"

namespace central_report {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr Micros kSecond = 1'000'000;
constexpr Micros kHour = 3600 * kSecond;

// Local time of the machine in these tests: UTC+02:00 all year.
std::optional<int64_t> PlusTwo(const WallTime& w) {
  // Builds an ISO text from the wall-clock fields, reads it as UTC and subtracts two hours in
  // seconds; local 03:02:03 gives the seconds of 01:02:03 UTC.
  const std::optional<Micros> utc = ParseStamp(
      std::to_string(w.year) + "-" + (w.month < 10 ? "0" : "") + std::to_string(w.month) + "-" +
          (w.day < 10 ? "0" : "") + std::to_string(w.day) + "T" + (w.hour < 10 ? "0" : "") +
          std::to_string(w.hour) + ":" + (w.minute < 10 ? "0" : "") + std::to_string(w.minute) +
          ":" + (w.second < 10 ? "0" : "") + std::to_string(w.second) + "Z",
      nullptr);
  return *utc / kSecond - 2 * 3600;
}
const LocalZone kZone = PlusTwo;

// Used only for stamps that carry their own zone, so no LocalZone is passed.
Micros Utc(const char* stamp) { return *ParseStamp(stamp, nullptr); }

TEST(Stamps, ReadIso8601WithZonesFractionsAndLocalTime) {
  const Micros base = Utc("2025-03-04T01:02:03Z");
  EXPECT_EQ(base, 1741050123 * kSecond);
  struct Case {
    const char* text;
    std::optional<Micros> expected;
  };
  // Seven fraction digits are cut to six, so 4567890 gives 456789 microseconds. A comma may
  // separate the fraction, and offsets may be written +03:00, +0300 or +03. A space separator and
  // a lower-case z are accepted, and missing seconds count as zero. A stamp without a zone, or a
  // date alone, is read as local time, so local midnight is two hours earlier in UTC.
  const Case cases[] = {
      {"2025-03-04T01:02:03.4567890Z", base + 456789},  // the product's seven digits
      {"2025-03-04T01:02:03.4Z", base + 400000},
      {"2025-03-04T01:02:03,25Z", base + 250000},
      {"2025-03-04T04:02:03+03:00", base},
      {"2025-03-04T04:02:03+0300", base},
      {"2025-03-04T04:02:03+03", base},
      {"2025-03-03T22:32:03-02:30", base},
      {"2025-03-04 01:02:03z", base},
      {"2025-03-04T01:02Z", base - 3 * kSecond},
      {"2025-03-04", Utc("2025-03-04T00:00:00Z") - 2 * kHour},  // local midnight
      {"2025-03-04T03:02:03", base},                           // local time, +02:00 here
      {"2024-02-29T00:00:00Z", Utc("2024-02-28T00:00:00Z") + 24 * kHour},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-13-01T00:00:00Z", std::nullopt},
      {"2025-03-04T24:00:00Z", std::nullopt},
      {"2025-03-04T01:60:00Z", std::nullopt},
      {"2025-03-04T01:02:03.Z", std::nullopt},
      {"2025-03-04T01:02:03+3:00", std::nullopt},
      {"2025-03-04T01:02:03 Z", std::nullopt},
      {" 2025-03-04T01:02:03Z", std::nullopt},
      {"dün", std::nullopt},
      {"", std::nullopt},
  };
  // Refused: a day or month out of range, hour 24, minute 60, an empty fraction, a one-digit
  // offset hour, a blank before Z, a leading blank, non-date text and the empty string.
  for (const Case& c : cases) EXPECT_EQ(ParseStamp(c.text, kZone), c.expected) << c.text;
}

TEST(OverviewLog, KeepsTheLatestRunOfEachJobWhateverTheLineOrder) {
  // Lines may end in CRLF, LF or a lone CR, and each needs six fields: time, job, status, copied,
  // skipped and errors. job-b's +03:00 stamp is 02:00 UTC, the same instant as its DURDURULDU
  // line, and on that tie the line read first stays. Lines with five or seven fields, or with no
  // valid time, are dropped, so job-a's latest run is the one at 03:00.
  const std::string log =
      "\xEF\xBB\xBF"
      "2025-03-04T01:00:00.0000000Z|job-a|KISMİ/HATA|1|2|3\r\n"
      "2025-03-04T05:00:00+03:00|job-b|BAŞARILI|4|5|0\n"                // 02:00 UTC
      "2025-03-04T03:00:00.0000000Z|job-a|BAŞARILI|7|0|0\r"
      "2025-03-04T02:00:00.0000000Z|job-a|DURDURULDU|0|0|0\r\n"          // older: loses
      "2025-03-04T02:00:00Z|job-b|DURDURULDU|9|9|9\n"                    // tie: the earlier stays
      "2025-03-05T00:00:00Z|job-a|BAŞARILI|1|2\n"                        // five fields
      "2025-03-05T00:00:00Z|job-a|BAŞARILI|1|2|3|4\n"                    // seven fields
      "bozuk|job-a|BAŞARILI|1|2|3\n"                                     // no time
      "\n"
      "2025-03-04T00:00:00Z|job-\xFF|BAŞARILI|1|\xC3|x";                 // invalid bytes, no line end
  const std::vector<central_report::Run> runs = ReadOverviewLog(log, kZone);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].job, "job-a");
  EXPECT_EQ(runs[0].status, "BAŞARILI");
  EXPECT_EQ(runs[0].copied, "7");
  EXPECT_EQ(runs[0].time, Utc("2025-03-04T03:00:00Z"));
  EXPECT_EQ(runs[1].job, "job-b");
  EXPECT_EQ(runs[1].status, "BAŞARILI");
  EXPECT_EQ(runs[1].time, Utc("2025-03-04T02:00:00Z"));
  // Invalid bytes become the replacement character, and the last line counts even though it has no
  // line end.
  EXPECT_EQ(runs[2].job, "job-\xEF\xBF\xBD");
  EXPECT_EQ(runs[2].skipped, "\xEF\xBF\xBD");

  // A byte-order mark is read like none.
  EXPECT_EQ(ReadOverviewLog("\xEF\xBB\xBF" "2025-03-04Z|x|BAŞARILI|1|0|0", kZone).size(), 0u);
  EXPECT_EQ(ReadOverviewLog("\xEF\xBB\xBF" "2025-03-04T00:00Z|x|BAŞARILI|1|0|0", kZone)[0].job, "x");
}

TEST(OverviewLog, ReplacesEachInvalidSequenceWithOneReplacementCharacter) {
  EXPECT_EQ(DecodeUtf8("a\xC3\xA7" "b"), "a\xC3\xA7" "b");
  // Only the first byte-order mark is removed; a second one stays as text.
  EXPECT_EQ(DecodeUtf8("\xEF\xBB\xBF\xEF\xBB\xBF" "x"), "\xEF\xBB\xBF" "x");  // only one mark dropped
  // A truncated sequence gives one replacement character, while the overlong pair and the
  // surrogate give one per byte.
  EXPECT_EQ(DecodeUtf8("\xE2\x82" "x"), "\xEF\xBF\xBD" "x");                  // truncated sequence
  EXPECT_EQ(DecodeUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");              // overlong
  EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

class CollectedLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp creates a new folder and fills in the X characters with a unique name.
    char pattern[] = "/tmp/zeva-central-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error-code form keeps a failed cleanup from throwing in TearDown.
    fs::remove_all(root, ignored);
  }
  void Write(const std::string& relative, const std::string& content) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << content;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root;
};

TEST_F(CollectedLogs, EveryOverviewLogBelowTheFolderIsAMachineSortedByLabelAndJob) {
  // Each overview.log at any depth is one machine, named by its folder relative to the incoming
  // folder, or "." at the top. A nested folder is a machine of its own, and overview.log.1 is
  // ignored. An empty log gives no rows, and the symlink back to the root is not followed.
  Write("in/Müşteri B/SUNUCU1/overview.log", "2025-03-04T01:00:00Z|j2|BAŞARILI|1|0|0\r\n"
                                            "2025-03-04T01:00:00Z|j1|BAŞARILI|1|0|0\r\n");
  Write("in/Acme/PC-01/overview.log", "2025-03-04T01:00:00Z|j1|KISMİ/HATA|1|0|2\r\n");
  Write("in/Acme/PC-01/eski/overview.log", "2025-03-04T01:00:00Z|j1|DURDURULDU|0|0|0\r\n");
  Write("in/overview.log", "2025-03-04T01:00:00Z|top|BAŞARILI|0|0|0\r\n");
  Write("in/Acme/PC-02/overview.log.1", "2025-03-04T01:00:00Z|x|BAŞARILI|0|0|0\r\n");
  Write("in/Acme/PC-03/overview.log", "");
  fs::create_directory_symlink(root / "in", root / "in/Acme/dongu");  // never followed

  const std::vector<Row> rows = CollectRows(root / "in", kZone);
  std::vector<std::string> seen;
  for (const Row& r : rows) seen.push_back(r.machine + " " + r.run.job + " " + r.run.status);
  // Rows sort by machine label and then by job, in byte order, so "." comes first and "Acme/PC-01"
  // comes before "Acme/PC-01/eski".
  EXPECT_THAT(seen, ::testing::ElementsAre(". top BAŞARILI", "Acme/PC-01 j1 KISMİ/HATA",
                                           "Acme/PC-01/eski j1 DURDURULDU",
                                           "Müşteri B/SUNUCU1 j1 BAŞARILI",
                                           "Müşteri B/SUNUCU1 j2 BAŞARILI"));

  // A missing incoming folder gives no rows rather than an error.
  EXPECT_TRUE(CollectRows(root / "yok", kZone).empty());
  fs::create_directories(root / "in/Acme/PC-04/overview.log");  // a folder by that name
  // A folder named overview.log cannot be read as a log, so collection throws.
  EXPECT_THROW(CollectRows(root / "in", kZone), std::runtime_error);
}

TEST(Page, HasTheStructureTextsAndStylesAndNothingActive) {
  const Micros now = Utc("2025-03-04T09:15:42Z");
  // A Row is a machine label plus a run, whose fields are time, job, status, copied, skipped and
  // errors.
  std::vector<Row> rows = {{"Acme/PC-01", {Utc("2025-03-04T01:02:59Z"), "j1", "BAŞARILI", "3", "1", "0"}}};
  // Times are shown in UTC to the minute without rounding, so 01:02:59 shows as 01:02 and the
  // generation time 09:15:42 as 09:15. Only the status cell gets a class name; the other cells
  // have an empty one.
  EXPECT_EQ(RenderPage(rows, now),
            "<!DOCTYPE html>\n"
            "<html lang=\"tr\">\n"
            "<head>\n"
            "<meta charset=\"utf-8\">\n"
            "<title>Zeva Bilgisayar | Yedekleme İzleme</title>\n"
            "<style>\n"
            "body { font-family: \"Segoe UI\", Arial; margin: 40px; background: #f7f6fa; color: #181323; }\n"
            "table { width: 100%; border-collapse: collapse; background: #fff; }\n"
            "th, td { padding: 12px; border-bottom: 1px solid #ddd; text-align: left; }\n"
            "h1 { color: #5736a5; }\n"
            ".bad { color: #b32827; font-weight: bold; }\n"
            ".ok { color: #21784f; font-weight: bold; }\n"
            "</style>\n"
            "</head>\n"
            "<body>\n"
            "<h1>Zeva Bilgisayar Yedekleme — Merkezi Özet (Çevrimdışı)</h1>\n"
            "<p>Son raporlar | Oluşturma: 2025-03-04 09:15 UTC</p>\n"
            "<table>\n"
            "<thead><tr><th>Müşteri/Makine</th><th>Görev Kimliği</th><th>Son deneme (UTC)</th>"
            "<th>Durum</th><th>Kopya</th><th>Atlandı</th><th>Hata</th></tr></thead>\n"
            "<tbody>\n"
            "<tr><td class=\"\">Acme/PC-01</td><td class=\"\">j1</td><td class=\"\">2025-03-04 01:02</td>"
            "<td class=\"ok\">BAŞARILI</td><td class=\"\">3</td><td class=\"\">1</td><td class=\"\">0</td></tr>\n"
            "</tbody>\n"
            "</table>\n"
            "<p>Bu rapor canlı izleme yapmaz; sunuculardaki overview.log dosyalarını düzenli ve güvenli "
            "biçimde toplamanız gerekir.</p>\n"
            "</body>\n"
            "</html>\n");
  const std::string empty = RenderPage({}, now);
  // With no rows the table body is empty, but the table is still written.
  EXPECT_THAT(empty, HasSubstr("<tbody>\n</tbody>"));
}

TEST(Page, EscapesEveryCellSoNoLogCanAddMarkup) {
  const std::string evil = "<script>alert('x')</script>&\"<img src=x onerror=alert(1)>";
  const Micros now = Utc("2025-03-04T09:00:00Z");
  // The same hostile text goes into the machine label and into every run field except the time.
  std::vector<Row> rows = {{evil, {now, evil, evil, evil, evil, evil}}};
  const std::string page = RenderPage(rows, now);
  const std::string escaped =
      "&lt;script&gt;alert(&#x27;x&#x27;)&lt;/script&gt;&amp;&quot;&lt;img src=x onerror=alert(1)&gt;";
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // Six cells carry the text as it stands, the status cell with nothing added.
  size_t count = 0;
  // Counts the cells whose whole content is the escaped text: machine, job, status, copied,
  // skipped and errors make six. The status is bad because it is not the success text, and it gets
  // no stale suffix because its time is now.
  for (size_t at = page.find(">" + escaped + "</td>"); at != std::string::npos;
       at = page.find(">" + escaped + "</td>", at + 1))
    ++count;
  EXPECT_EQ(count, 6u);
  EXPECT_THAT(page, HasSubstr("<td class=\"bad\">" + escaped + "</td>"));
  // The page may load nothing from elsewhere: no source or link attributes, CSS imports, embedded
  // objects or any http text.
  for (const char* loads : {"src=\"", "href=", "url(", "@import", "<link", "<iframe", "<object", "http"})
    EXPECT_THAT(page, Not(HasSubstr(loads))) << loads;
}

TEST(Page, RowsOlderThan24HoursAreStaleAndOnlyAFreshSuccessIsOk) {
  const Micros now = Utc("2025-03-05T12:00:00Z");
  struct Case {
    Micros time;
    const char* status;
    const char* cell;
  };
  // A success exactly 24 hours old is still ok; one microsecond older makes it stale, marked bad
  // with a suffix. Any other status is bad whatever its age, and the match is case-sensitive. A
  // time in the future still counts as fresh.
  const Case cases[] = {
      {now - 24 * kHour, "BAŞARILI", "<td class=\"ok\">BAŞARILI</td>"},
      {now - 24 * kHour - kSecond, "BAŞARILI",
       "<td class=\"bad\">BAŞARILI / 24 saattir güncel değil</td>"},
      {now - 24 * kHour - 1, "BAŞARILI",
       "<td class=\"bad\">BAŞARILI / 24 saattir güncel değil</td>"},
      {now, "KISMİ/HATA", "<td class=\"bad\">KISMİ/HATA</td>"},
      {now, "DURDURULDU", "<td class=\"bad\">DURDURULDU</td>"},
      {now, "başarılı", "<td class=\"bad\">başarılı</td>"},
      {now + kHour, "BAŞARILI", "<td class=\"ok\">BAŞARILI</td>"},
  };
  for (const Case& c : cases) {
    const std::string page = RenderPage({{"m", {c.time, "j", c.status, "0", "0", "0"}}}, now);
    EXPECT_THAT(page, HasSubstr(c.cell)) << c.status;
  }
  // The +03:00 stamp shows converted to UTC.
  const std::string page =
      RenderPage({{"m", {Utc("2025-03-05T14:30:00+03:00"), "j", "BAŞARILI", "0", "0", "0"}}}, now);
  EXPECT_THAT(page, HasSubstr("<td class=\"\">2025-03-05 11:30</td>"));
}

TEST_F(CollectedLogs, CommandLineHelpUsageCountsAndErrors) {
  const Micros now = Utc("2025-03-04T09:15:00Z");
  std::string out, err;
  // Help goes to standard output and returns 0.
  EXPECT_EQ(Main({"-h"}, out, err, now, kZone), 0);
  EXPECT_THAT(out, HasSubstr("kullanım: central_report [-h] incoming output\n"));
  EXPECT_THAT(out, HasSubstr("  incoming    müşteri makine klasörlerinin bulunduğu dizin\n"));
  EXPECT_THAT(out, HasSubstr("  output      oluşturulacak HTML raporu\n"));
  EXPECT_EQ(err, "");

  struct Bad {
    std::vector<std::string> args;
    const char* error;
  };
  // Argument errors return 2 and print the usage line and one error naming the missing or extra
  // arguments, all to standard error.
  const Bad bad[] = {
      {{}, "central_report: hata: şu argümanlar gerekli: incoming, output\n"},
      {{"a"}, "central_report: hata: şu argüman gerekli: output\n"},
      {{"a", "b", "c"}, "central_report: hata: tanınmayan argümanlar: c\n"},
      {{"a", "b", "--x"}, "central_report: hata: tanınmayan argümanlar: --x\n"},
  };
  for (const Bad& b : bad) {
    out.clear();
    err.clear();
    EXPECT_EQ(Main(b.args, out, err, now, kZone), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, std::string("kullanım: central_report [-h] incoming output\n") + b.error);
  }

  Write("in/A/M1/overview.log", "2025-03-04T01:00:00Z|j1|BAŞARILI|1|0|0\r\n"
                                "2025-03-04T01:00:00Z|j2|BAŞARILI|1|0|0\r\n");
  // An existing report file is replaced by the new page.
  Write("out/rapor.html", "eski içerik");
  const std::string output = (root / "out/rapor.html").string();
  out.clear();
  err.clear();
  EXPECT_EQ(Main({(root / "in").string(), output}, out, err, now, kZone), 0);
  // The count is of rows, one per machine and job, so here it is two.
  EXPECT_EQ(out, "2 görev için HTML raporu oluşturuldu: " + output + "\n");
  EXPECT_EQ(Read(output), RenderPage(CollectRows(root / "in", kZone), now));

  out.clear();
  // A missing incoming folder still writes a report, with zero jobs.
  EXPECT_EQ(Main({(root / "yok").string(), output}, out, err, now, kZone), 0);
  EXPECT_EQ(out, "0 görev için HTML raporu oluşturuldu: " + output + "\n");

  err.clear();
  // An output path inside a folder that does not exist fails with exit 1 and an error message.
  EXPECT_EQ(Main({(root / "in").string(), (root / "yok/rapor.html").string()}, out, err, now, kZone), 1);
  EXPECT_THAT(err, HasSubstr("central_report: hata: "));
}

}  // namespace
}  // namespace central_report
