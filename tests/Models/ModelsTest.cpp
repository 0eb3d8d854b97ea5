/*
 * Checks the text forms of the job enums and the defaults of a new BackupJob and JobStatus.
 * ToString and the Parse functions must map each name to the enum value equal to its position,
 * parsing accepts only the exact name, and each new job gets its own 32-digit lowercase hex id.
 */
#include <gtest/gtest.h>

#include "Models/Models.h"

namespace zeva {
namespace {

TEST(ModelsTest, EnumNamesRoundTripAndMatchTheirNumbers) {
  const char* conflict[] = {"ChangedOnly", "SkipExisting", "OverwriteAlways"};
  // The array index is the enum's number, so reordering the enum breaks this loop.
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(ToString(static_cast<ConflictMode>(i)), conflict[i]);
    EXPECT_EQ(ParseConflictMode(conflict[i]), static_cast<ConflictMode>(i));
  }
  const char* schedule[] = {"Interval", "Daily", "Weekly"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(ToString(static_cast<ScheduleMode>(i)), schedule[i]);
    EXPECT_EQ(ParseScheduleMode(schedule[i]), static_cast<ScheduleMode>(i));
  }
  const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                        "Saturday"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_STREQ(ToString(static_cast<DayOfWeek>(i)), days[i]);
    EXPECT_EQ(ParseDayOfWeek(days[i]), static_cast<DayOfWeek>(i));
  }
}

TEST(ModelsTest, ParsingIsExactAndCaseSensitive) {
  // No trimming, no case folding and no numeric form: every text here must fail to parse.
  for (const char* text : {"changedonly", "CHANGEDONLY", " ChangedOnly", "ChangedOnly ", "0", ""})
    EXPECT_FALSE(ParseConflictMode(text)) << text;
  for (const char* text : {"daily", "Günlük", "1", "Daily\n"}) EXPECT_FALSE(ParseScheduleMode(text));
  for (const char* text : {"sunday", "Pazar", "Sun", "0"}) EXPECT_FALSE(ParseDayOfWeek(text));
}

TEST(ModelsTest, NewJobCarriesTheDocumentedDefaults) {
  BackupJob a, b;
  EXPECT_EQ(a.Id.size(), 32u);
  EXPECT_EQ(a.Id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.Id, b.Id);
  EXPECT_FALSE(a.Name);
  EXPECT_EQ(a.TimeOfDay, "02:00");
  JobStatus s;
  EXPECT_EQ(s.Result, "Henüz çalışmadı");
  EXPECT_EQ(s.LastAttemptUtc, kMinTime);
}

}  // namespace
}  // namespace zeva
