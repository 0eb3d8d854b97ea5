/*
 * Checks the mass-change guard of a source scan: when the share of existing copies that changed
 * trips it for a job, and how the warning message states that share as a whole percentage.
 */
#include <gtest/gtest.h>

#include "EnterpriseBackup/SourceScan.h"

namespace zeva::EnterpriseBackup {
namespace {

// Existing copies, how many of them changed, the job's percent limit, whether protection is on,
// and whether the guard should fire.
struct GuardCase {
  int64_t existing;
  int64_t changed;
  int32_t limit;
  bool protect;
  bool fires;
};

// By the table, the guard fires only with protection on, at least 20 existing copies, and
// changed/existing strictly above the limit. So 13/21 (61.9 %) fires at 60 while 18/30 (exactly 60
// %) does not, and 0 of 0 never fires.
TEST(MassChangeGuard, FiresAboveTheLimitFromTwentyExistingCopies) {
  const GuardCase cases[] = {
      {19, 19, 60, true, false},                                // too few copies to judge
      {20, 13, 60, true, true},                                 // 65 %
      {20, 12, 60, true, false},                                // exactly at the limit
      {21, 13, 60, true, true},                                 // 61.9 %: fractions count
      {30, 18, 60, true, false},                                // 60 % exactly
      {1000, 601, 60, true, true},                              // 60.1 %
      {20, 20, 100, true, false},                               // 100 % never exceeds 100
      {20, 1, 1, true, true},                                   // 5 % above 1 %
      {20, 0, 1, true, false},     {20, 20, 60, false, false},  // protection off
      {0, 0, 60, true, false},
  };
  for (const GuardCase& c : cases) {
    BackupJob job;
    job.ProtectMassChanges = c.protect;
    job.MaxChangePercent = c.limit;
    EXPECT_EQ(MassChangeExceeded(job, {c.existing, c.changed}), c.fires)
        << c.changed << "/" << c.existing << " limit " << c.limit;
  }
}

// The percentage is rounded to a whole number with halves going up: 25/40 = 62.5 gives 63 and
// 1/200 = 0.5 gives 1. 2999999/3000000 is 99.99997 and shows as 100.
TEST(MassChangeGuard, MessageRoundsThePercentageHalvesAwayFromZero) {
  const std::string tail =
      "). Olası fidye yazılımı/beklenmeyen değişiklik; yedekleme güvenlik için durduruldu.";
  EXPECT_EQ(MassChangeMessage({20, 13}),
            "TOPLU DEĞİŞİKLİK UYARISI: 13/20 mevcut dosya değişmiş (%65" + tail);
  EXPECT_EQ(MassChangeMessage({40, 25}),  // 62.5
            "TOPLU DEĞİŞİKLİK UYARISI: 25/40 mevcut dosya değişmiş (%63" + tail);
  EXPECT_EQ(MassChangeMessage({21, 13}),  // 61.9
            "TOPLU DEĞİŞİKLİK UYARISI: 13/21 mevcut dosya değişmiş (%62" + tail);
  EXPECT_EQ(MassChangeMessage({200, 1}),  // 0.5
            "TOPLU DEĞİŞİKLİK UYARISI: 1/200 mevcut dosya değişmiş (%1" + tail);
  EXPECT_EQ(MassChangeMessage({3000000, 2999999}),
            "TOPLU DEĞİŞİKLİK UYARISI: 2999999/3000000 mevcut dosya değişmiş (%100" + tail);
}

}  // namespace
}  // namespace zeva::EnterpriseBackup
