/*
 * Tests how Paths builds its places: each is the product folder under the platform's common data
 * folder, joined with exactly one separator, and Ensure creates a fixed set of folders without
 * touching what is already in them.
 */
#include <gtest/gtest.h>

#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva {
namespace {

using platform::fake::FakeEnv;

TEST(PathsTest, PlacesLieBelowTheDataFolderOfTheCurrentPlatform) {
  FakeEnv env;
  platform::Env::Scope scope(env);
  // The default data folder of FakeEnv leads to this root.
  const std::string root = "C:\\ProgramData\\ZevaBilgisayarYedekleme";
  struct Case {
    std::string (*place)();
    std::string expected;
  } cases[] = {
      {Paths::Root, root},
      {Paths::Jobs, root + "\\jobs.xml"},
      {Paths::Statuses, root + "\\status.xml"},
      {Paths::LogDir, root + "\\Logs"},
      {Paths::Requests, root + "\\Requests"},
      {Paths::Progress, root + "\\Progress"},
      {Paths::Reports, root + "\\Reports"},
      {Paths::TargetIdentities, root + "\\TargetIdentities"},
      {Paths::Secrets, root + "\\Secrets"},
      {Paths::RestoreTest, root + "\\RestoreTest"},
      {Paths::AlertSettings, root + "\\alert-settings.xml"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.place(), c.expected);

  // The trailing backslash of the data folder must not be doubled.
  env.folders.commonAppData = "D:\\Veri\\";
  EXPECT_EQ(Paths::Jobs(), "D:\\Veri\\ZevaBilgisayarYedekleme\\jobs.xml");
}

TEST(PathsTest, JoinAddsExactlyOneSeparator) {
  EXPECT_EQ(Paths::Join("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(Paths::Join("C:\\a\\", "b"), "C:\\a\\b");
  // A path that already ends in a forward slash keeps it and gets no backslash added.
  EXPECT_EQ(Paths::Join("C:/a/", "b"), "C:/a/b");
  EXPECT_EQ(Paths::Join("C:\\", "b"), "C:\\b");
}

TEST(PathsTest, EnsureCreatesTheThreeFoldersAndKeepsWhatIsThere) {
  FakeEnv env;
  platform::Env::Scope scope(env);
  env.files.PutFile(Paths::LogDir() + "\\2026-01-01.log", "eski satır\r\n");
  Paths::Ensure();
  // Called twice: the second call, on folders that exist, must succeed and change nothing.
  Paths::Ensure();
  for (const std::string& folder : {Paths::Root(), Paths::LogDir(), Paths::Requests()})
    EXPECT_TRUE(env.files.Stat(folder).isDirectory) << folder;
  // Only Root, LogDir and Requests are made; Progress stays absent.
  EXPECT_FALSE(env.files.Exists(Paths::Progress()));
  EXPECT_EQ(env.files.Content(Paths::LogDir() + "\\2026-01-01.log"), "eski satır\r\n");
}

}  // namespace
}  // namespace zeva
