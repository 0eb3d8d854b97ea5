/*
 * Tests for the log: FormatLine builds one CR LF terminated line from a time, an optional id and a
 * message, and Write appends such lines to a file named after the local date in Paths::LogDir. The
 * fixture makes a FakeEnv current, so its clock, time zone and in-memory files decide the time,
 * the date and where each line lands. A failure while writing must be swallowed, losing the line.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Models/Log.h"
#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva {
namespace {

using platform::fake::FakeEnv;
using platform::fake::FsOp;

TEST(LogLineTest, OneLinePerCallWithIdOrSystem) {
  // The fraction 9999999 is dropped, not rounded, so the line shows 09:05:07.
  const Ticks at = FromCivil(2026, 3, 1, 9, 5, 7, 9999999);
  // An absent or empty id prints as [system], a blank id is kept as it is, and each CR or LF in
  // the id or message becomes one space, so "\r\n" turns into two spaces.
  struct Case {
    std::optional<std::string> id;
    std::string message;
    std::string expected;
  } cases[] = {
      {std::nullopt, "Hizmet başladı", "2026-03-01 09:05:07 [system] Hizmet başladı\r\n"},
      {std::string(), "x", "2026-03-01 09:05:07 [system] x\r\n"},
      {std::string("ab12"), "İŞLEM HATASI: disk", "2026-03-01 09:05:07 [ab12] İŞLEM HATASI: disk\r\n"},
      {std::string("ab12"), "satır1\r\nsatır2", "2026-03-01 09:05:07 [ab12] satır1  satır2\r\n"},
      {std::string("ab12"), "a\nb\rc\n", "2026-03-01 09:05:07 [ab12] a b c \r\n"},
      {std::string("x\r\ny"), "m", "2026-03-01 09:05:07 [x  y] m\r\n"},
      {std::string(" "), "", "2026-03-01 09:05:07 [ ] \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Log::FormatLine(at, c.id, c.message), c.expected);
}

class LogTest : public ::testing::Test {
 protected:
  // Joined with a backslash, as Paths builds the Windows-style folder under the fake environment.
  std::string LogFile(const char* date) { return Paths::LogDir() + "\\" + date + ".log"; }

  FakeEnv env;
  // Declared after env, so the scope begins once env exists and ends before env is destroyed.
  platform::Env::Scope scope{env};
};

TEST_F(LogTest, LinesAreAppendedToTheFileOfTheLocalDate) {
  // Local time is UTC plus three hours: 20:59:59.9 UTC becomes 23:59:59 on 1 March and 21:00:00
  // UTC becomes 00:00:00 on 2 March, so the two lines go to different files.
  env.zone.SetOffset(3 * kTicksPerHour);
  struct Case {
    Ticks utc;
    const char* file;
    const char* line;
  } cases[] = {
      {FromCivil(2026, 3, 1, 20, 59, 59, 9000000), "2026-03-01",
       "2026-03-01 23:59:59 [system] gece yarısından önce\r\n"},
      {FromCivil(2026, 3, 1, 21, 0, 0), "2026-03-02",
       "2026-03-02 00:00:00 [system] gece yarısından sonra\r\n"},
  };
  const char* messages[] = {"gece yarısından önce", "gece yarısından sonra"};
  for (int i = 0; i < 2; ++i) {
    env.clock.Set(cases[i].utc);
    Log::Write(std::nullopt, messages[i]);
    EXPECT_EQ(env.files.Content(LogFile(cases[i].file)), cases[i].line);
  }

  // 05:00 UTC is 08:00 local, still 2 March, so this line is appended after the earlier one in the
  // same file.
  env.clock.Set(FromCivil(2026, 3, 2, 5, 0, 0));
  Log::Write(std::string("job1"), "ikinci satır");
  EXPECT_EQ(env.files.Content(LogFile("2026-03-02")),
            "2026-03-02 00:00:00 [system] gece yarısından sonra\r\n"
            "2026-03-02 08:00:00 [job1] ikinci satır\r\n");
}

TEST_F(LogTest, DaylightSavingRuleOfTheInstantDecidesTheDate) {
  const Ticks switchAt = FromCivil(2026, 3, 29, 1, 0, 0);
  // The offset is one hour before switchAt and two from it on, so each line's date follows the
  // rule of its own instant.
  env.zone.SetRule([switchAt](Ticks utc) {
    return utc + (utc < switchAt ? 1 : 2) * kTicksPerHour;
  });
  env.clock.Set(FromCivil(2026, 3, 28, 22, 30, 0));
  Log::Write(std::nullopt, "kış");
  // 22:30 UTC plus two hours passes midnight, so this line goes to the file of 25 October, not 24.
  env.clock.Set(FromCivil(2026, 10, 24, 22, 30, 0));
  Log::Write(std::nullopt, "yaz");
  EXPECT_EQ(env.files.Content(LogFile("2026-03-28")), "2026-03-28 23:30:00 [system] kış\r\n");
  EXPECT_EQ(env.files.Content(LogFile("2026-10-25")), "2026-10-25 00:30:00 [system] yaz\r\n");
}

// Each case makes writing fail in its own way; Write must not throw and no file may receive any
// bytes.
TEST_F(LogTest, FailuresAreSwallowedAndTheLineIsLost) {
  struct Case {
    const char* name;
    std::function<void(FakeEnv&)> inject;
  } cases[] = {
      {"LogsFolderCannotBeCreated",
       [](FakeEnv& e) {
         e.files.FailAlways(FsOp::kCreateDirectories, "*\\Logs", winerr::kAccessDenied);
       }},
      {"FileHeldByAnotherWriter",
       [](FakeEnv& e) {
         e.files.FailNext(FsOp::kAppendExclusive, "*.log", winerr::kSharingViolation);
       }},
      {"DiskFull", [](FakeEnv& e) { e.files.SetDiskFullAfter(0); }},
      {"DataFolderOnMissingDrive", [](FakeEnv& e) { e.folders.commonAppData = "Q:\\Veri"; }},
  };
  for (const auto& c : cases) {
    // A fresh FakeEnv per case, scoped inside the fixture's, so an injected failure never carries
    // over to the next case.
    FakeEnv local;
    platform::Env::Scope inner(local);
    c.inject(local);
    EXPECT_NO_THROW(Log::Write(std::string("job"), "kaybolur")) << c.name;
    // Folders may have been created; only files are checked, and each must be empty.
    for (const auto& entry : local.files.Entries()) {
      if (entry.isDirectory) continue;
      EXPECT_EQ(entry.size, 0) << c.name << ": " << entry.path;
    }
  }
}

}  // namespace
}  // namespace zeva
