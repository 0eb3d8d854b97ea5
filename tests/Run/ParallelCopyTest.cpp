// Runs that keep several transfers in flight, on the fake machine: the
// report, the log, the counters and the target must not tell such a run from
// one that handles its files one after another, and a run that ends early
// must account for every copy it committed.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/Error.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/SourceWalk.h"
#include "RunFixture.h"

namespace zeva {
namespace {

using platform::fake::FsOp;
using testing::Occurrences;

constexpr const char* kSourceRoot = R"(C:\Veri\)";
constexpr const char* kTargetRoot = R"(D:\Yedek\)";
constexpr size_t kChunkedSize = 2 * 1024 * 1024 + 4321;  // more than two copy buffers

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = text.find("\r\n", begin);
    lines.push_back(text.substr(begin, end - begin));
    begin = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// The file named in a report row (no name of these tests needs a formula guard).
std::string RowFile(const std::string& row) {
  const size_t end = row.find("\",\"");
  return end == std::string::npos || row.empty() ? row : row.substr(1, end - 1);
}
std::string RowResult(const std::string& row) {
  const size_t begin = row.find("\",\"");
  if (begin == std::string::npos) return {};
  const size_t end = row.find('"', begin + 3);
  return row.substr(begin + 3, end - begin - 3);
}

// Holds the first transfer that opens its source until a second transfer
// has opened its own: a run with one transfer in flight never gets past it.
class SecondOpener {
 public:
  void Arrive() {
    std::unique_lock lock(mutex_);
    if (++arrived_ == 1) {
      met_ =
          arrived_changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_ >= 2; });
      return;
    }
    arrived_changed_.notify_all();
  }
  bool Met() {
    std::lock_guard lock(mutex_);
    return met_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_changed_;
  int arrived_ = 0;
  bool met_ = false;
};

class ParallelCopyTest : public testing::RunFixture {
 protected:
  // The source files in walk order, relative to the source.
  std::vector<std::string> WalkOrder() {
    std::vector<std::string> order;
    BackupResult ignored;
    EnterpriseBackup::WalkSource(
        job, {}, ignored, [&](const std::string& file, const platform::FileInfo&) {
          order.push_back(EnterpriseBackup::Relative(job.SourcePath, file));
        });
    return order;
  }

  // Rows of the report at `index` (in name order: run start), header included.
  std::vector<std::string> RowsOfReport(size_t index) {
    const std::vector<std::string> reports = ReportFiles();
    if (index >= reports.size()) {
      ADD_FAILURE() << "no report " << index;
      return {};
    }
    return SplitLines(files().Content(reports[index]));
  }

  std::string WorkFolder() { return std::string(kTargetRoot) + R"(.zeva_work\)" + job.Id; }
  std::vector<std::string> WorkFiles() {
    return files().Exists(WorkFolder()) ? files().FilesBelow(WorkFolder())
                                        : std::vector<std::string>{};
  }

  // Whether the copy of each relative name holds exactly its source's bytes.
  void ExpectCompleteCopies(const std::vector<std::string>& relatives) {
    for (const std::string& relative : relatives) {
      if (!files().Exists(kTargetRoot + relative)) {
        ADD_FAILURE() << relative << " has no copy";
        continue;
      }
      EXPECT_TRUE(files().Content(kTargetRoot + relative) ==
                  files().Content(kSourceRoot + relative))
          << relative << " differs from its source";
    }
  }
};

// ---------------------------------------------------------------------------
// A mixed source: new files, copies that are already up to date, copies the
// source has changed since, and files that cannot be read.

enum class Kind { kNew, kUnchanged, kChanged, kDenied };

Kind KindOf(int n) {
  if (n % 11 == 4) return Kind::kDenied;
  if (n % 4 == 0) return Kind::kUnchanged;
  if (n % 12 == 3) return Kind::kChanged;
  return Kind::kNew;
}

const char* Prefix(Kind kind) {
  switch (kind) {
    case Kind::kNew: return "yeni_";
    case Kind::kUnchanged: return "ayni_";
    case Kind::kChanged: return "degisen_";
    case Kind::kDenied: return "kilitli_";
  }
  return "";
}

// What a run leaves behind, without what differs between two equal runs
// (version names carry a fresh GUID, log lines the time).
struct RunPicture {
  BackupResult result;
  std::vector<std::string> rows;
  std::vector<std::string> failureLines;      // log lines of failed files, time cut off
  std::map<std::string, std::string> copies;  // target file -> content
  std::vector<std::string> workFiles;
  std::vector<std::string> versions;  // "<version folder>|<content>", sorted
  ProgressInfo progress;
};

class ParallelMixedTest : public ParallelCopyTest {
 protected:
  static constexpr int kFolders = 8;
  static constexpr int kFilesPerFolder = 30;

  // 240 files in nested folders; every 40th one spans several copy buffers.
  void PrepareMixedSource() {
    const char* folders[kFolders] = {
        "",          R"(Muhasebe\)",       R"(Muhasebe\2025\)",       R"(Muhasebe\2026\)",
        R"(Proje\)", R"(Proje\Çizimler\)", R"(Proje\Çizimler\Eski\)", R"(İnsan Kaynakları\)"};
    const Ticks earlier = fake().clock.UtcNow() - kTicksPerDay;
    const Ticks now = fake().clock.UtcNow();
    kinds.clear();
    int n = 0;
    for (const char* folder : folders) {
      for (int i = 0; i < kFilesPerFolder; ++i, ++n) {
        const Kind kind = KindOf(n);
        const std::string relative =
            folder + std::string(Prefix(kind)) + std::to_string(n) + ".txt";
        std::string content = "içerik " + std::to_string(n) + "\n" +
                              std::string(static_cast<size_t>(n * 53 % 3000), 'x');
        if (n % 40 == 17) content.resize(kChunkedSize, static_cast<char>('a' + n % 26));
        files().PutFile(kSourceRoot + relative, content);
        files().SetLastWrite(kSourceRoot + relative, now);
        if (kind == Kind::kUnchanged) {
          files().PutFile(kTargetRoot + relative, content);
          files().SetLastWrite(kTargetRoot + relative, now);
        } else if (kind == Kind::kChanged) {
          files().PutFile(kTargetRoot + relative, "eski sürüm " + std::to_string(n));
          files().SetLastWrite(kTargetRoot + relative, earlier);
        }
        kinds[relative] = kind;
      }
    }
    files().FailAlways(FsOp::kOpenRead, std::string(kSourceRoot) + "*kilitli_*",
                       winerr::kAccessDenied);
  }

  // Some sources are slow to open, so that later files overtake earlier ones;
  // with several transfers the first opener waits for a second one.
  void WatchSourceOpens(bool expectSeveral) {
    opener = std::make_unique<SecondOpener>();
    files().SetOperationHook([this, expectSeveral](FsOp op, const std::string& path) {
      if (op != FsOp::kOpenRead || path.find(kSourceRoot) == std::string::npos) return;
      if (expectSeveral) opener->Arrive();
      if (std::hash<std::string>{}(path) % 5 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  }

  RunPicture Picture(const BackupResult& result) {
    RunPicture picture;
    picture.result = result;
    picture.rows = ReportRows();
    for (const std::string& line : SplitLines(LogText())) {
      const size_t at = line.find("] YETKİ: ");
      if (at != std::string::npos) picture.failureLines.push_back(line.substr(at + 2));
    }
    for (const std::string& file : TargetFiles()) picture.copies[file] = files().Content(file);
    picture.workFiles = WorkFiles();
    const std::string versions = std::string(kTargetRoot) + ".zeva_versions";
    if (files().Exists(versions))
      for (const std::string& file : files().FilesBelow(versions))
        picture.versions.push_back(file.substr(0, file.rfind('\\')) + "|" + files().Content(file));
    std::sort(picture.versions.begin(), picture.versions.end());
    picture.progress = Progress();
    return picture;
  }

  RunPicture RunOnNewMachine(int transfers) {
    NewMachine();
    PrepareMixedSource();
    files().SetParallelTransfers(transfers);
    WatchSourceOpens(transfers > 1);
    const BackupResult result = RunJob();
    files().SetOperationHook(nullptr);
    if (transfers > 1) {
      EXPECT_TRUE(opener->Met()) << "no two transfers were ever in flight at once";
    }
    return Picture(result);
  }

  std::map<std::string, Kind> kinds;  // by relative name
  std::unique_ptr<SecondOpener> opener;
};

// The reference run handles one file at a time; its report follows the
// walk and tells each file's own outcome.
TEST_F(ParallelMixedTest, SeveralTransfersLeaveExactlyWhatOneTransferAtATimeLeaves) {
  const RunPicture one = RunOnNewMachine(1);
  const std::vector<std::string> walk = WalkOrder();
  ASSERT_EQ(walk.size(), static_cast<size_t>(kFolders * kFilesPerFolder));

  int counts[4] = {};
  std::vector<std::string> expectedFailures;
  ASSERT_EQ(one.rows.size(), walk.size() + 1);
  for (size_t i = 0; i < walk.size(); ++i) {
    const Kind kind = kinds.at(walk[i]);
    ++counts[static_cast<int>(kind)];
    const std::string& row = one.rows[i + 1];
    EXPECT_EQ(RowFile(row), walk[i]);
    const char* expected = kind == Kind::kUnchanged ? "ATLANDI"
                           : kind == Kind::kDenied  ? "HATA"
                                                    : "BAŞARILI";
    EXPECT_EQ(RowResult(row), expected) << row;
    if (kind == Kind::kDenied) expectedFailures.push_back("YETKİ: " + walk[i] + " | ");
  }
  EXPECT_EQ(one.result.Copied,
            counts[static_cast<int>(Kind::kNew)] + counts[static_cast<int>(Kind::kChanged)]);
  EXPECT_EQ(one.result.Skipped, counts[static_cast<int>(Kind::kUnchanged)]);
  EXPECT_EQ(one.result.Errors, counts[static_cast<int>(Kind::kDenied)]);
  ASSERT_EQ(one.failureLines.size(), expectedFailures.size());
  for (size_t i = 0; i < expectedFailures.size(); ++i)
    EXPECT_TRUE(one.failureLines[i].starts_with(expectedFailures[i])) << one.failureLines[i];
  EXPECT_EQ(one.versions.size(), static_cast<size_t>(counts[static_cast<int>(Kind::kChanged)]));

  for (const int transfers : {2, 4}) {
    SCOPED_TRACE(std::to_string(transfers) + " transfers");
    const RunPicture several = RunOnNewMachine(transfers);
    EXPECT_EQ(several.result.Copied, one.result.Copied);
    EXPECT_EQ(several.result.Skipped, one.result.Skipped);
    EXPECT_EQ(several.result.Errors, one.result.Errors);
    EXPECT_FALSE(several.result.Cancelled);
    EXPECT_EQ(several.rows, one.rows);
    EXPECT_EQ(several.failureLines, one.failureLines);
    EXPECT_TRUE(several.copies == one.copies) << "the target's files differ";
    EXPECT_EQ(several.workFiles, one.workFiles);
    EXPECT_TRUE(several.versions == one.versions) << "the kept versions differ";
    EXPECT_EQ(several.progress.Phase, one.progress.Phase);
    EXPECT_EQ(several.progress.Processed, one.progress.Processed);
    EXPECT_EQ(several.progress.Copied, one.progress.Copied);
    EXPECT_EQ(several.progress.Skipped, one.progress.Skipped);
    EXPECT_EQ(several.progress.Errors, one.progress.Errors);
  }
}

// ---------------------------------------------------------------------------
// A run that ends early with transfers in flight: by a stop, or by a report
// row that cannot be written. In both cases the run's thread is held back
// until later files have committed their copies, so that the end always
// finds copies that were made but not yet reported.

enum class Ending { kStop, kReportRowFails };

struct EarlyEndCase {
  const char* name;
  Ending ending;
};

// Opened once; waiters give up after a generous time.
class Latch {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  bool IsOpen() {
    std::lock_guard lock(mutex_);
    return open_;
  }
  bool Wait() {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class ParallelEarlyEndTest : public ParallelCopyTest {
 protected:
  static constexpr int kFiles = 160;
  static constexpr int kTransfers = 4;
  static constexpr int kCommitsBeforeEnd = 20;
  static constexpr int kFailingReportWrite = 6;  // the header, then the fifth row

  // New files only; every 10th one spans several copy buffers, so that a
  // transfer cut off in the middle leaves a ".part".
  void PrepareSource() {
    for (int n = 0; n < kFiles; ++n) {
      const std::string relative = "Klasör" + std::to_string(n % 4) + R"(\Alt)" +
                                   std::to_string(n % 3) + R"(\dosya)" + std::to_string(n) + ".dat";
      std::string content = "veri " + std::to_string(n) + " ";
      content.resize(n % 10 == 6 ? kChunkedSize : 100 + static_cast<size_t>(n) * 7,
                     static_cast<char>('A' + n % 26));
      files().PutFile(kSourceRoot + relative, content);
    }
  }

  std::atomic<int> sourceOpens{0};
};

TEST_F(ParallelEarlyEndTest, EveryCommittedCopyIsCountedAndReportedAndTheNextRunFinishes) {
  const EarlyEndCase cases[] = {
      {"stop", Ending::kStop},
      {"report row cannot be written", Ending::kReportRowFails},
  };
  for (const EarlyEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    NewMachine();
    PrepareSource();
    files().SetParallelTransfers(kTransfers);
    const std::vector<std::string> walk = WalkOrder();
    ASSERT_EQ(walk.size(), static_cast<size_t>(kFiles));
    std::map<std::string, size_t> walkIndex;
    for (size_t i = 0; i < walk.size(); ++i) walkIndex[walk[i]] = i;

    // Commits rename a ".part" into its destination.
    Latch enoughCommitted;
    std::atomic<int> commits{0};
    std::atomic<int> opensWhenEnough{0};
    std::atomic<int> reportWrites{0};
    std::atomic<bool> heldBack{false};
    sourceOpens = 0;
    files().SetOperationHook([&](FsOp op, const std::string& path) {
      if (op == FsOp::kOpenRead && path.find(kSourceRoot) != std::string::npos) ++sourceOpens;
      if (op == FsOp::kRename && path.ends_with(".part") && ++commits == kCommitsBeforeEnd) {
        opensWhenEnough = sourceOpens.load();
        enoughCommitted.Open();
      }
      // The fifth row fails once later copies are in place.
      if (c.ending == Ending::kReportRowFails && op == FsOp::kWrite &&
          path.find(".csv") != std::string::npos && ++reportWrites == kFailingReportWrite) {
        heldBack = enoughCommitted.Wait();
        files().FailNext(FsOp::kWrite, Paths::Reports() + "\\*.csv", winerr::kDiskFull);
      }
    });
    // The first file's transfer reads nothing until the stop, so the run's
    // thread is waiting for it when the stop comes.
    if (c.ending == Ending::kStop) {
      files().SetReadHook([&](const std::string& path, int64_t offset, size_t) {
        if (offset == 0 && path.ends_with(kSourceRoot + walk[0])) heldBack = enoughCommitted.Wait();
      });
    }
    const BackupResult first =
        RunJob([&] { return c.ending == Ending::kStop && enoughCommitted.IsOpen(); });
    files().SetOperationHook(nullptr);
    files().SetReadHook(nullptr);
    ASSERT_TRUE(heldBack) << "the run's end never came after " << kCommitsBeforeEnd << " commits";

    std::vector<std::string> rows = RowsOfReport(0);
    ASSERT_GE(rows.size(), 1u);
    if (c.ending == Ending::kStop) {
      EXPECT_TRUE(first.Cancelled);
      EXPECT_EQ(first.Errors, 0);
      EXPECT_EQ(ResultText(), "Durduruldu");
      // Each transfer already past its last look at the stop may still open
      // its source; nothing starts after that.
      EXPECT_LE(sourceOpens.load(), opensWhenEnough.load() + kTransfers);
    } else {
      EXPECT_FALSE(first.Cancelled);
      EXPECT_EQ(first.Errors, 1);
      EXPECT_EQ(ResultText(), "Hatalı / kısmi");
      EXPECT_EQ(Occurrences(LogText(), "İŞLEM HATASI: DİSK_DOLU | "), 1) << LogText();
      ASSERT_GE(rows.size(), 2u);
      EXPECT_TRUE(rows.back().starts_with("\"GÖREV\",\"HATA\",")) << rows.back();
      rows.pop_back();
    }
    EXPECT_EQ(first.Skipped, 0);
    EXPECT_GE(first.Copied, kCommitsBeforeEnd);

    // The file rows: copies only, in walk order, each file at most once.
    std::set<std::string> reported;
    size_t previous = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(RowResult(rows[i]), "BAŞARILI") << rows[i];
      const auto at = walkIndex.find(RowFile(rows[i]));
      ASSERT_NE(at, walkIndex.end()) << rows[i];
      if (i > 1) {
        EXPECT_GT(at->second, previous) << rows[i];
      }
      previous = at->second;
      reported.insert(at->first);
    }
    // What the target holds under destination names: complete copies, each
    // counted; each reported unless its own row was the one that failed.
    std::set<std::string> stored;
    for (const std::string& file : TargetFiles())
      stored.insert(file.substr(std::string(kTargetRoot).size()));
    ExpectCompleteCopies({stored.begin(), stored.end()});
    EXPECT_EQ(first.Copied, static_cast<int>(stored.size()));
    std::set<std::string> expectedReported = stored;
    if (c.ending == Ending::kReportRowFails) {
      EXPECT_EQ(stored.count(walk[kFailingReportWrite - 2]), 1u);
      expectedReported.erase(walk[kFailingReportWrite - 2]);
    } else {
      EXPECT_EQ(stored.count(walk[0]), 0u);
    }
    EXPECT_TRUE(reported == expectedReported)
        << reported.size() << " files reported, " << expectedReported.size() << " expected";
    EXPECT_EQ(Progress().Copied, first.Copied);
    EXPECT_EQ(Progress().Processed, static_cast<int>(rows.size() - 1));
    EXPECT_FALSE(Progress().Running);

    // The next run copies the rest, continuing what was cut off, and skips
    // every copy the first run made.
    fake().clock.Advance(60 * kTicksPerSecond);
    const BackupResult second = RunJob();
    EXPECT_FALSE(second.Cancelled);
    EXPECT_EQ(second.Errors, 0);
    EXPECT_EQ(second.Skipped, static_cast<int>(stored.size()));
    EXPECT_EQ(second.Copied, kFiles - static_cast<int>(stored.size()));
    ExpectCompleteCopies(walk);
    EXPECT_EQ(TargetFiles().size(), walk.size());
    EXPECT_EQ(WorkFiles().size(), 0u) << "work files left behind";
    const std::vector<std::string> secondRows = RowsOfReport(1);
    ASSERT_EQ(secondRows.size(), walk.size() + 1);
    for (size_t i = 0; i < walk.size(); ++i) {
      EXPECT_EQ(RowFile(secondRows[i + 1]), walk[i]);
      EXPECT_EQ(RowResult(secondRows[i + 1]), stored.count(walk[i]) ? "ATLANDI" : "BAŞARILI");
    }
  }
}

// A stop that comes while transfers have opened their files but not yet
// written a byte leaves empty ".part" files with their ".meta"; the next run
// must take such a transfer up again like any other that was cut off.
TEST_F(ParallelEarlyEndTest, TransfersStoppedBeforeTheirFirstByteAreFinishedByTheNextRun) {
  for (const int transfers : {1, kTransfers}) {
    SCOPED_TRACE(std::to_string(transfers) + " transfers");
    NewMachine();
    PrepareSource();
    files().SetParallelTransfers(transfers);
    sourceOpens = 0;
    files().SetOperationHook([this](FsOp op, const std::string& path) {
      if (op == FsOp::kOpenRead && path.find(kSourceRoot) != std::string::npos) ++sourceOpens;
    });
    const BackupResult first = RunJob([this] { return sourceOpens.load() >= 1; });
    files().SetOperationHook(nullptr);
    EXPECT_TRUE(first.Cancelled);
    EXPECT_EQ(first.Copied, 0);
    EXPECT_TRUE(TargetFiles().empty());

    fake().clock.Advance(60 * kTicksPerSecond);
    const BackupResult second = RunJob();
    EXPECT_EQ(second.Errors, 0) << LogText();
    EXPECT_EQ(second.Copied, kFiles);
    EXPECT_EQ(TargetFiles().size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(WorkFiles().size(), 0u) << "work files left behind";
  }
}

}  // namespace
}  // namespace zeva
