/*
 * Tests how the tray snapshot is derived from job statuses. Latest picks the job with the latest
 * attempt and the greatest success time of any job, and BuildSnapshot merges that into the
 * previous snapshot. A new history entry is added only when the run differs from the last entry,
 * and at most kHistoryLimit entries are kept, oldest first. Without a list or without any attempt,
 * the previous snapshot is returned unchanged.
 */
#include <gtest/gtest.h>

#include "Tray/TrayTestData.h"

namespace zeva {
namespace {

using traytest::Status;
using traytest::Utc;
namespace Tray = TrayPublicStatus;

TEST(SnapshotBuilder, WithoutListOrWithoutAttemptThePreviousSnapshotStands) {
  TrayPublicSnapshot previous;
  previous.Result = "Başarılı";
  previous.History.push_back({Utc(2026, 1, 1, 8, 0), "Başarılı", 1, 2, 0, "eski"});

  // With neither a list nor an earlier snapshot there is nothing to show, so no snapshot comes
  // back.
  EXPECT_FALSE(Tray::BuildSnapshot(nullptr, std::nullopt));
  auto kept = Tray::BuildSnapshot(nullptr, previous);
  ASSERT_TRUE(kept);
  traytest::ExpectSameSnapshot(previous, *kept);

  // A success time alone is no attempt.
  StatusList neverRun{{Status("a", kMinTime, Utc(2026, 1, 1, 0, 0), kResultNeverRun),
                       JobStatus{}}};
  // An attempt time of kMinTime counts as never run, whatever the success time says.
  EXPECT_FALSE(Tray::Latest(neverRun));
  kept = Tray::BuildSnapshot(&neverRun, previous);
  ASSERT_TRUE(kept);
  traytest::ExpectSameSnapshot(previous, *kept);
}

TEST(SnapshotBuilder, TakesTheLatestAttemptAndTheGreatestSuccessOfAnyJob) {
  const Ticks t1 = Utc(2026, 3, 1, 10, 0), t2 = Utc(2026, 3, 1, 12, 0);
  StatusList statuses{{
      Status("eski", t1, t1, kResultSuccess, 5, 1, 0),
      Status("ilk", t2, Utc(2026, 2, 1, 0, 0), kResultPartial, 3, 4, 2),
      Status("ikinci", t2, t2 - 1, kResultSuccess, 9, 9, 0),  // equal time: the earlier entry stays
      Status("hiç", kMinTime, kMinTime, kResultNeverRun),
  }};

  auto snapshot = Tray::Latest(statuses);

  ASSERT_TRUE(snapshot);
  TrayPublicSnapshot expected;
  expected.LastAttemptUtc = t2;
  expected.LastSuccessUtc = t2 - 1;  // from "ikinci", later than the success of "ilk"
  // Result and counts come from "ilk", the first of the two jobs tied at t2.
  expected.Result = kResultPartial;
  expected.Copied = 3;
  expected.Skipped = 4;
  expected.Errors = 2;
  expected.LastJobKey = "ilk";
  expected.History.push_back({t2, kResultPartial, 3, 4, 2, "ilk"});
  traytest::ExpectSameSnapshot(expected, *snapshot);
}

TEST(SnapshotBuilder, RepublishingTheSameRunAddsNoEntryButAnyDifferenceDoes) {
  // The time carries sub-second ticks, so a republished run must match to the tick.
  const Ticks when = Utc(2026, 4, 2, 9, 30, 0, 1234567);
  const JobStatus run = Status("job", when, when, kResultSuccess, 7, 8, 0);
  const auto previous = Tray::Latest(StatusList{{run}});
  ASSERT_TRUE(previous);

  StatusList same{{run}};
  auto again = Tray::BuildSnapshot(&same, previous);
  ASSERT_TRUE(again);
  EXPECT_EQ(1u, again->History.size());

  struct Change {
    const char* what;
    void (*apply)(JobStatus&);
  };
  // Each change alters one field by the smallest step, including only the case of the result or an
  // id that goes missing, and each must add a second entry.
  const Change changes[] = {
      {"time", [](JobStatus& s) { s.LastAttemptUtc += 1; }},
      {"job id", [](JobStatus& s) { s.JobId = "JOB"; }},
      {"job id missing", [](JobStatus& s) { s.JobId.reset(); }},
      {"result case", [](JobStatus& s) { s.Result = "başarılı"; }},
      {"copied", [](JobStatus& s) { s.Copied += 1; }},
      {"skipped", [](JobStatus& s) { s.Skipped += 1; }},
      {"errors", [](JobStatus& s) { s.Errors += 1; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    StatusList changed{{run}};
    change.apply(changed.Items[0]);
    auto snapshot = Tray::BuildSnapshot(&changed, previous);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(2u, snapshot->History.size());
    EXPECT_EQ(changed.Items[0].JobId, snapshot->History[1].JobKey);
    EXPECT_EQ(changed.Items[0].Result, snapshot->History[1].Result);
  }
}

TEST(SnapshotBuilder, OnlyTheLastEntryCountsAsTheSameRun) {
  const JobStatus a = Status("a", Utc(2026, 5, 1, 1, 0), kMinTime, kResultStopped);
  const JobStatus b = Status("b", Utc(2026, 5, 1, 2, 0), kMinTime, kResultSuccess);
  auto snapshot = Tray::Latest(StatusList{{a}});
  StatusList onlyB{{b}};
  // Going from a to b to a gives three entries, because a is compared only with the last entry, b.
  snapshot = Tray::BuildSnapshot(&onlyB, snapshot);
  StatusList onlyA{{a}};
  snapshot = Tray::BuildSnapshot(&onlyA, snapshot);

  ASSERT_TRUE(snapshot);
  ASSERT_EQ(3u, snapshot->History.size());
  EXPECT_EQ("a", snapshot->History[2].JobKey);
}

TEST(SnapshotBuilder, KeepsTheTenMostRecentRunsOldestFirst) {
  std::optional<TrayPublicSnapshot> snapshot;
  StatusList statuses{{Status("job", kMinTime, kMinTime, kResultNeverRun)}};
  // Thirteen runs on June 1 to 13: the first three fall out, leaving runs 4 to 13 with Copied
  // equal to the day.
  for (int run = 1; run <= 13; ++run) {
    statuses.Items[0].LastAttemptUtc = Utc(2026, 6, run, 3, 0);
    statuses.Items[0].Copied = run;
    snapshot = Tray::BuildSnapshot(&statuses, snapshot);
  }

  ASSERT_TRUE(snapshot);
  ASSERT_EQ(Tray::kHistoryLimit, snapshot->History.size());
  for (size_t i = 0; i < snapshot->History.size(); ++i) {
    EXPECT_EQ(static_cast<int32_t>(i) + 4, snapshot->History[i].Copied);
    EXPECT_EQ(Utc(2026, 6, static_cast<int>(i) + 4, 3, 0), snapshot->History[i].WhenUtc);
  }
}

}  // namespace
}  // namespace zeva
