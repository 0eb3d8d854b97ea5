// A transfer whose process is killed in the middle, on the real Linux file
// layer: the old copy stays untouched under the destination name, and the
// next CopyOne continues the partial file instead of starting over.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "Common/FileOps.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/RunReport.h"
#include "EnterpriseBackup/Versions.h"
#include "LiveProgress/LiveProgress.h"

namespace zeva::EnterpriseBackup {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

constexpr int64_t kMiB = 1024 * 1024;
// 64 MiB at the 16 MiB/s limit set in the test takes about four seconds, which leaves the 10 ms
// polling loop enough time to see a quarter of the file land in the ".part".
constexpr int64_t kSize = 64 * kMiB;

// Turns a host path into the form that CopyOne and FileOps take: separators are flipped and "C:"
// is put in front, so "/tmp/r/kaynak" becomes "C:\tmp\r\kaynak".
std::string WindowsForm(const fs::path& path) {
  std::string text = path.string();
  for (char& c : text)
    if (c == '/') c = '\\';
  return "C:" + text;
}

// Each pass writes one whole MiB of seeded words, so a size that is not a multiple of a MiB is
// rounded up; different seeds keep the source and the old destination apart.
void WriteRandomFile(const fs::path& path, int64_t size, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<uint64_t> chunk(kMiB / sizeof(uint64_t));
  std::ofstream out(path, std::ios::binary);
  for (int64_t done = 0; done < size; done += kMiB) {
    for (uint64_t& word : chunk) word = random();
    out.write(reinterpret_cast<const char*>(chunk.data()), kMiB);
  }
}

// Whether the first `length` bytes of both files are equal.
bool SamePrefix(const fs::path& a, const fs::path& b, int64_t length) {
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  std::vector<char> bufA(kMiB), bufB(kMiB);
  // Reads in MiB chunks; a short read in either file, as when it is shorter than `length`, counts
  // as a difference.
  for (int64_t done = 0; done < length;) {
    const std::streamsize n = static_cast<std::streamsize>(std::min<int64_t>(kMiB, length - done));
    if (!inA.read(bufA.data(), n) || !inB.read(bufB.data(), n)) return false;
    if (!std::equal(bufA.begin(), bufA.begin() + n, bufB.begin())) return false;
    done += n;
  }
  return true;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

class KilledTransferTest : public ::testing::Test {
 protected:
  KilledTransferTest() {
    std::string pattern = (fs::temp_directory_path() / "zeva-transfer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root = pattern;
    fs::create_directories(root / "ProgramData");
    fs::create_directories(root / "kaynak");
    fs::create_directories(root / "hedef");
    ::setenv("ProgramData", (root / "ProgramData").c_str(), 1);
    job.SourcePath = WindowsForm(root / "kaynak");
    job.TargetPath = WindowsForm(root / "hedef");
  }
  ~KilledTransferTest() override {
    // Cleared first because the observer that the test sets captures a local of the test body by
    // reference.
    LiveProgress::SetObserver(nullptr);
    ::unsetenv("ProgramData");
    fs::remove_all(root);
  }

  void CopyBig(BackupResult& result, RunReport& report) {
    LiveProgress progress(job.Id);
    // The stop callback never asks to stop, so only the kill ends the child's copy early.
    CopyOne(job, "\\\\?\\" + WindowsForm(root / "kaynak" / "big.bin"), result, [] { return false; },
            report, progress);
  }

  fs::path PartFile() {
    // An empty path, while the work folder or its ".part" does not exist yet, is what the polling
    // loop reads as not started.
    const fs::path work = root / "hedef" / ".zeva_work" / job.Id;
    if (!fs::exists(work)) return {};
    for (const auto& entry : fs::directory_iterator(work))
      if (entry.path().extension() == ".part") return entry.path();
    return {};
  }

  fs::path root;
  BackupJob job;
};

TEST_F(KilledTransferTest, KilledCopyKeepsTheOldCopyAndIsContinuedByTheNextRun) {
  const fs::path source = root / "kaynak" / "big.bin";
  const fs::path dest = root / "hedef" / "big.bin";
  WriteRandomFile(source, kSize, 1);
  WriteRandomFile(dest, 3 * kMiB, 2);
  fs::last_write_time(dest, fs::last_write_time(source) - std::chrono::hours(48));
  // Taken before the run, so the same digest can show that the old copy survives the kill and
  // later reappears as the archived version.
  const std::string oldDigest = FileOps::Sha256File(WindowsForm(dest));
  job.BandwidthLimitKBs = 16 * 1024;  // 16 MiB/s: about four seconds for the whole file
  job.RetryCount = 1;

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The child swallows exceptions and leaves with _exit, so it never returns into the test
    // framework or runs the fixture's destructor, which would delete the shared root.
    try {
      auto report = RunReport::Create(job.Id, platform::Env::Current().Time().UtcNow());
      BackupResult result;
      CopyBig(result, *report);
    } catch (...) {
    }
    ::_exit(0);
  }

  // Kill the child once a quarter of the file is in the ".part".
  fs::path part;
  // At most 6000 polls of 10 ms, about a minute; the error_code overload keeps a ".part" that
  // changes between listing and stat from throwing.
  for (int i = 0; i < 6000; ++i) {
    part = PartFile();
    std::error_code error;
    if (!part.empty() && fs::file_size(part, error) >= static_cast<uintmax_t>(kSize / 4)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Sent even when the polling gave up; WIFSIGNALED then tells a copy that had already finished
  // apart from one that was cut.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before it could be cut";

  EXPECT_THAT(Names(root / "hedef"), UnorderedElementsAre("big.bin", ".zeva_work"));
  EXPECT_EQ(FileOps::Sha256File(WindowsForm(dest)), oldDigest);
  ASSERT_FALSE(part.empty());
  // Can exceed 16 MiB, because the child kept writing between the last poll and the kill.
  const int64_t cut = static_cast<int64_t>(fs::file_size(part));
  EXPECT_GT(cut, 0);
  EXPECT_LT(cut, kSize);
  EXPECT_TRUE(SamePrefix(source, part, cut));

  // The next run: the first progress of the copy already counts the bytes
  // that were there, so only the rest is transferred.
  job.BandwidthLimitKBs = 0;
  int64_t firstBytes = -1;
  // Records only the first nonzero count: with a cut of 20 MiB it must fall above 20 MiB and at
  // most at 21 MiB, one chunk past the bytes taken over.
  LiveProgress::SetObserver([&](const ProgressInfo& info) {
    if (firstBytes < 0 && info.CurrentBytes > 0) firstBytes = info.CurrentBytes;
  });
  auto report = RunReport::Create(job.Id, platform::Env::Current().Time().UtcNow());
  BackupResult result;
  CopyBig(result, *report);
  report->Close();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(result.Errors, 0);
  EXPECT_GT(firstBytes, cut);
  EXPECT_LE(firstBytes, cut + kMiB);
  EXPECT_TRUE(SamePrefix(source, dest, kSize));
  EXPECT_EQ(fs::file_size(dest), static_cast<uintmax_t>(kSize));
  // Times are kept in 100-ns ticks, the unit of a Windows file time.
  EXPECT_LT(std::chrono::abs(fs::last_write_time(dest) - fs::last_write_time(source)),
            std::chrono::nanoseconds(100));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(fs::is_empty(root / "hedef" / ".zeva_work" / job.Id));

  const fs::path versions = root / "hedef" / ".zeva_versions" / "big.bin";
  const std::vector<std::string> kept = Names(versions);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(FileOps::Sha256File(WindowsForm(versions / kept[0])), oldDigest);

  std::string hostReport = report->Path().substr(2);  // "C:" is the root file system
  // Undoes WindowsForm so the host can open the report once "C:" is dropped.
  std::replace(hostReport.begin(), hostReport.end(), '\\', '/');
  std::ifstream file(hostReport, std::ios::binary);
  const std::string csv((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string digest = FileOps::Sha256File(WindowsForm(source));
  // The row carries the digest of the new source, not of the archived old copy.
  EXPECT_THAT(csv, HasSubstr("\"big.bin\",\"BAŞARILI\",\"SHA-256=" + digest + "\""));
}

}  // namespace
}  // namespace zeva::EnterpriseBackup
