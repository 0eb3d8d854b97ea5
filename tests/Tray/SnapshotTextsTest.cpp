/*
 * Tests the Summary, Details and HistoryDetails texts of TrayPublicStatus under a fake time zone
 * three hours east of UTC, so every shown time is the stored UTC time plus three hours. Each test
 * builds a snapshot by hand and compares whole texts or the starts and lines that matter.
 */
#include <gtest/gtest.h>

#include "Platform/fake/FakeEnv.h"
#include "Tray/TrayTestData.h"

namespace zeva {
namespace {

using traytest::Utc;
namespace Tray = TrayPublicStatus;

class SnapshotTexts : public ::testing::Test {
 protected:
  // At +3 h, 22:30:05 UTC on 01.03 shows as 01:30:05 on 02.03, which crosses the date boundary.
  SnapshotTexts() { env.zone.SetOffset(3 * kTicksPerHour); }

  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};
};

// History is stored oldest first. The last entry repeats the snapshot's own top-level result and
// counts.
TrayPublicSnapshot TwoRuns() {
  TrayPublicSnapshot s;
  // The fraction just under a full second is cut off rather than rounded, so the seconds show as
  // 05, not 06.
  s.LastAttemptUtc = Utc(2026, 3, 1, 22, 30, 5, 9999999);  // 02.03 01:30:05 local
  s.LastSuccessUtc = Utc(2026, 2, 28, 9, 0, 0);
  s.Result = "Hatalı / kısmi";
  s.Copied = 12;
  s.Skipped = 340;
  s.Errors = 2;
  s.LastJobKey = "b";
  s.History.push_back({Utc(2026, 2, 28, 9, 0, 0), "Başarılı", 5, 6, 0, "a"});
  s.History.push_back({s.LastAttemptUtc, s.Result, 12, 340, 2, "b"});
  return s;
}

TEST_F(SnapshotTexts, NoSnapshotHasItsOwnTexts) {
  EXPECT_EQ("Henüz durum kaydı yok", Tray::Summary(std::nullopt));
  EXPECT_EQ("Henüz kayıt bulunmuyor. İlk yedeklemeden sonra kontrol edin.",
            Tray::Details(std::nullopt));
  EXPECT_EQ("Henüz tamamlanmış yedekleme kaydı yok.", Tray::HistoryDetails(std::nullopt));
  // A snapshot with an empty history gets the same text as having no snapshot at all.
  EXPECT_EQ("Henüz tamamlanmış yedekleme kaydı yok.", Tray::HistoryDetails(TrayPublicSnapshot{}));
}

// Summary shows only day.month and hour:minute. HistoryDetails lists the newest run first, puts a
// blank CRLF line between runs and ends without a line break.
TEST_F(SnapshotTexts, ShowLocalTimesWithCrLfAndTheNewestRunFirst) {
  const TrayPublicSnapshot s = TwoRuns();

  EXPECT_EQ("Hatalı / kısmi (02.03 01:30)", Tray::Summary(s));
  EXPECT_EQ(
      "Son işlem: 02.03.2026 01:30:05\r\n"
      "Sonuç: Hatalı / kısmi\r\n"
      "Kopyalanan: 12\r\n"
      "Atlanan: 340\r\n"
      "Hatalı: 2\r\n"
      "Son başarılı işlem: 28.02.2026 12:00:00\r\n"
      "\r\n"
      "Tüm görev ayrıntıları yönetim ekranındadır.",
      Tray::Details(s));
  EXPECT_EQ(
      "02.03.2026 01:30:05 - Hatalı / kısmi\r\n"
      "Kopyalanan: 12 | Atlanan: 340 | Hatalı: 2\r\n"
      "\r\n"
      "28.02.2026 12:00:00 - Başarılı\r\n"
      "Kopyalanan: 5 | Atlanan: 6 | Hatalı: 0",
      Tray::HistoryDetails(s));
}

// The kMinTime success time stands for never succeeded and is shown as the word Yok.
TEST_F(SnapshotTexts, NeverSucceededShowsYok) {
  TrayPublicSnapshot s = TwoRuns();
  s.LastSuccessUtc = kMinTime;
  EXPECT_NE(std::string::npos, Tray::Details(s).find("\r\nSon başarılı işlem: Yok\r\n"));
}

TEST_F(SnapshotTexts, UnknownResultOnlyWhereTheTextSaysSo) {
  // Summary replaces a missing or blank result; Details and the history only a missing one.
  const struct {
    OptText result;
    const char* summaryStart;
    const char* detailsLine;
    const char* historyStart;
  } cases[] = {
      {std::nullopt, "Bilinmiyor (", "\r\nSonuç: Bilinmiyor\r\n", "02.03.2026 01:30:05 - Bilinmiyor\r\n"},
      {"", "Bilinmiyor (", "\r\nSonuç: \r\n", "02.03.2026 01:30:05 - \r\n"},
      {"  ", "Bilinmiyor (", "\r\nSonuç:   \r\n", "02.03.2026 01:30:05 -   \r\n"},
      {"Durduruldu", "Durduruldu (", "\r\nSonuç: Durduruldu\r\n", "02.03.2026 01:30:05 - Durduruldu\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detailsLine);
    TrayPublicSnapshot s = TwoRuns();
    s.Result = c.result;
    s.History.back().Result = c.result;
    EXPECT_EQ(0u, Tray::Summary(s).rfind(c.summaryStart, 0)) << Tray::Summary(s);
    EXPECT_NE(std::string::npos, Tray::Details(s).find(c.detailsLine)) << Tray::Details(s);
    EXPECT_EQ(0u, Tray::HistoryDetails(s).rfind(c.historyStart, 0)) << Tray::HistoryDetails(s);
  }
}

// At -5 h, shifting the minimum time would go before year 1. It is shown as 01.01.0001 00:00:00
// instead, unshifted.
TEST_F(SnapshotTexts, MinimumTimeWestOfUtcStaysTheMinimumTime) {
  env.zone.SetOffset(-5 * kTicksPerHour);
  TrayPublicSnapshot s;
  s.Result = "Başarılı";
  EXPECT_EQ("Başarılı (01.01 00:00)", Tray::Summary(s));
  EXPECT_EQ(0u, Tray::Details(s).rfind("Son işlem: 01.01.0001 00:00:00\r\n", 0));
}

}  // namespace
}  // namespace zeva
