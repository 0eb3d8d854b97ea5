// The stores on the real Linux platform, in a temporary ProgramData.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Models/Log.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/Platform.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory as ProgramData, so the stores and the log write into a tree
// that is removed afterwards, and TearDown puts back the earlier value of the variable.
class StorageLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer then holds the name of the
    // created directory.
    std::string pattern = (fs::temp_directory_path() / "zeva-models-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    programData_ = pattern;
    // Kept before setenv so TearDown can restore the earlier value, or unset the variable if there
    // was none.
    const char* old = getenv("ProgramData");
    if (old) oldProgramData_ = old;
    setenv("ProgramData", programData_.c_str(), 1);
  }
  void TearDown() override {
    if (oldProgramData_)
      setenv("ProgramData", oldProgramData_->c_str(), 1);
    else
      unsetenv("ProgramData");
    std::error_code ignored;
    // Errors are ignored so that cleanup can never fail a test.
    fs::remove_all(programData_, ignored);
  }
  // The product folder below ProgramData, where the stores place their files on this platform.
  fs::path Root() const { return programData_ / "ZevaBilgisayarYedekleme"; }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path programData_;
  std::optional<std::string> oldProgramData_;
};

TEST_F(StorageLinuxTest, SavesReplaceTheStoreKeepingPreviousAndItsMode) {
  JobList first{{BackupJob()}}, second{{BackupJob(), BackupJob()}};
  Storage::SaveJobs(first);
  // Narrowing the mode between the saves checks that a save keeps the mode of the file it
  // replaces.
  ASSERT_EQ(chmod((Root() / "jobs.xml").c_str(), 0600), 0);
  Storage::SaveJobs(second);

  EXPECT_EQ(Read(Root() / "jobs.xml"), Storage::FormatJobs(second));
  // The replaced content moves to jobs.xml.previous.
  EXPECT_EQ(Read(Root() / "jobs.xml.previous"), Storage::FormatJobs(first));
  EXPECT_EQ(fs::status(Root() / "jobs.xml").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // No temporary file may be left after a save.
  for (const auto& entry : fs::directory_iterator(Root()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  EXPECT_EQ(Storage::LoadJobs().Items.at(1).Id, second.Items[1].Id);
  // Saving also creates the Logs and Requests folders.
  EXPECT_TRUE(fs::is_directory(Root() / "Logs"));
  EXPECT_TRUE(fs::is_directory(Root() / "Requests"));
}

TEST_F(StorageLinuxTest, LogLinesLandInTheDailyFile) {
  Log::Write(std::nullopt, "bir\r\niki");
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(Root() / "Logs")) logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  const std::string content = Read(logs[0]);
  // The date and time take 19 characters, so the rest starts with the id tag, and the CR LF in the
  // message has become two spaces; the first 10 characters, the date, name the file.
  EXPECT_EQ(content.substr(19), " [system] bir  iki\r\n");
  EXPECT_EQ(logs[0].filename().string(), content.substr(0, 10) + ".log");
}

// The data folder is administrators' only from its first write: the root
// carries the access list the hardening gives it, inherited by all that is
// made below, so no file or folder there is ever open to other users or to
// the owning group, whatever umask the writer runs under.
TEST_F(StorageLinuxTest, TheDataFolderAndItsFilesAreAdministratorsOnlyWhateverTheUmask) {
  // Each umask is tried on a fresh tree; with 022 or 0 the mode alone would leave group or other
  // bits set.
  for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    fs::remove_all(Root());
    const mode_t previous = umask(mask);
    Storage::SaveJobs(JobList{{BackupJob()}});
    Storage::SaveJobs(JobList{{BackupJob()}});
    Storage::SaveStatuses(StatusList{});
    Log::Write(std::nullopt, "satır");
    platform::Env::Current().Files().CreateDirectories(Paths::Progress());
    Storage::ReplaceContent(Paths::Join(Paths::Progress(), "ilerleme.xml"), "<x/>", "");
    // The umask belongs to the whole process, so it is restored before the checks.
    umask(previous);

    int checked = 0;
    auto check = [&](const fs::path& path) {
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
      // No entry may grant any permission to other users.
      EXPECT_EQ(st.st_mode & 07, 0u) << path << " umask " << std::oct << mask;
      EXPECT_EQ(st.st_uid, geteuid()) << path;
      // With an access ACL, the group bits of st_mode show the ACL mask, so the owning group's
      // entry is read from the ACL text instead; "g::---" means it has no rights.
      acl_t acl = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
      if (acl != nullptr) {
        char* text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE);
        EXPECT_NE(std::string(text).find("g::---"), std::string::npos) << path << " " << text;
        acl_free(text);
        acl_free(acl);
      } else {
        // Without an ACL, the group bits of the mode must be clear.
        EXPECT_EQ(st.st_mode & 070, 0u) << path;
      }
      ++checked;
    };
    check(Root());
    for (const auto& entry : fs::recursive_directory_iterator(Root())) check(entry.path());
    EXPECT_GE(checked, 8);
  }
}

// Every process of the product appends to the same daily log; a line written
// at the very moment another process writes one is never lost.
TEST_F(StorageLinuxTest, LinesOfProcessesWritingAtOnceAreAllKept) {
  constexpr int kProcesses = 3;
  constexpr int kLines = 1500;
  // The folders exist before the writers start.
  Paths::Ensure();
  std::vector<pid_t> writers;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i)
        Log::Write(std::nullopt, "süreç " + std::to_string(p) + " satır " + std::to_string(i));
      // _exit ends the child without running the exit handlers and test framework teardown it
      // inherited through fork.
      _exit(0);
    }
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string all;
  // Every daily file is read, as the writing may cross midnight.
  for (const auto& entry : fs::directory_iterator(Root() / "Logs")) all += Read(entry.path());
  std::istringstream lines(all);
  std::set<std::string> seen;
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    ++count;
    ASSERT_GE(line.size(), 21u);
    // getline splits on LF, so each whole line still ends in the CR of its CR LF; a missing CR
    // means two writes were interleaved.
    ASSERT_EQ(line.back(), '\r') << "a torn line: " << line;
    // "yyyy-mm-dd hh:mm:ss [system] " is 29 characters and the final character is the CR, so the
    // substring is the message alone.
    seen.insert(line.substr(29, line.size() - 30));  // after "date time [system] "
  }
  EXPECT_EQ(count, kProcesses * kLines);
  // Each message text is distinct, so reaching the total both in lines and in distinct texts shows
  // every line arrived exactly once.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kLines));
}

}  // namespace
}  // namespace zeva
