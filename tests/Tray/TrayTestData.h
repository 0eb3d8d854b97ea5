/*
 * Shared helpers for the tray tests: they build JobStatus values and UTC tick values, and compare
 * public snapshots field by field so a failure names the field and history entry that differ.
 */
#pragma once

// Statuses and snapshot comparison shared by the tray tests.

#include <gtest/gtest.h>

#include "Models/Models.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva::traytest {

// The result is assigned from a std::string, so it is always present. A test that needs a missing
// result must reset it afterwards.
inline JobStatus Status(const std::string& jobId, Ticks attempt, Ticks success,
                        const std::string& result, int32_t copied = 0, int32_t skipped = 0,
                        int32_t errors = 0) {
  JobStatus s;
  s.JobId = jobId;
  s.LastAttemptUtc = attempt;
  s.LastSuccessUtc = success;
  s.Result = result;
  s.Copied = copied;
  s.Skipped = skipped;
  s.Errors = errors;
  return s;
}

// Forwards to FromCivil. The fraction is the sub-second part; seconds and fraction default to
// zero.
inline Ticks Utc(int year, int month, int day, int hour, int minute, int second = 0,
                 int fraction = 0) {
  return FromCivil(year, month, day, hour, minute, second, fraction);
}

inline void ExpectSameEntry(const TrayHistoryEntry& expected, const TrayHistoryEntry& actual) {
  EXPECT_EQ(expected.WhenUtc, actual.WhenUtc);
  EXPECT_EQ(expected.Result, actual.Result);
  EXPECT_EQ(expected.Copied, actual.Copied);
  EXPECT_EQ(expected.Skipped, actual.Skipped);
  EXPECT_EQ(expected.Errors, actual.Errors);
  EXPECT_EQ(expected.JobKey, actual.JobKey);
}

// The size check stops this helper before it indexes past the shorter history. SCOPED_TRACE names
// which entry differs.
inline void ExpectSameSnapshot(const TrayPublicSnapshot& expected,
                               const TrayPublicSnapshot& actual) {
  EXPECT_EQ(expected.LastAttemptUtc, actual.LastAttemptUtc);
  EXPECT_EQ(expected.LastSuccessUtc, actual.LastSuccessUtc);
  EXPECT_EQ(expected.Result, actual.Result);
  EXPECT_EQ(expected.Copied, actual.Copied);
  EXPECT_EQ(expected.Skipped, actual.Skipped);
  EXPECT_EQ(expected.Errors, actual.Errors);
  EXPECT_EQ(expected.LastJobKey, actual.LastJobKey);
  ASSERT_EQ(expected.History.size(), actual.History.size());
  for (size_t i = 0; i < expected.History.size(); ++i) {
    SCOPED_TRACE("history entry " + std::to_string(i));
    ExpectSameEntry(expected.History[i], actual.History[i]);
  }
}

}  // namespace zeva::traytest
