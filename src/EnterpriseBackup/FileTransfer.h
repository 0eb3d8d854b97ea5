#pragma once

// The work done for each file of a run: the skip decision, the free-space
// check, attempts with waits, the transfer into a work file with resume,
// verification and the commit that never exposes a half-written copy.
//
// Work files of a destination live in <target>\.zeva_work\<job id>\ under the
// lowercase SHA-256 of the destination's everyday path, upper-cased:
// ".part" (the copy being built), ".meta" (the source signature, UTF-8 with
// byte-order mark: "<size>:<last-write ticks>:<sha256 of the upper-cased
// extended source path>"), ".rollback" (the old copy during a commit when
// versions are off).

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "BackupEngine/BackupEngine.h"
#include "Common/Time.h"
#include "EnterpriseBackup/RunReport.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Models.h"
#include "EnterpriseBackup/Versions.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {

constexpr int64_t kFreeSpaceMargin = 16 * 1024 * 1024;

// A copy "exists" only as a file: a folder standing where a file's copy
// belongs is never skipped, compared, archived or replaced; the commit's
// rename then fails and the file counts as an error.
inline bool IsExistingFile(const platform::FileInfo& info) {
  return info.exists && !info.isDirectory;
}
constexpr Ticks kTimeTolerance = 2 * kTicksPerSecond;

// Where a transfer tells how far its file has come.
class ByteProgress {
 public:
  virtual ~ByteProgress() = default;
  virtual void Bytes(int64_t done, int64_t total) = 0;
};

// ByteProgress straight into the run's LiveProgress (one file at a time).
class LiveByteProgress : public ByteProgress {
 public:
  explicit LiveByteProgress(LiveProgress& progress) : progress_(progress) {}
  void Bytes(int64_t done, int64_t total) override {
    progress_.CurrentBytes = done;
    progress_.CurrentTotal = total;
    progress_.Publish(false);
  }

 private:
  LiveProgress& progress_;
};

// What the scan saw of a source file and of its copy in the target.
struct ScannedFile {
  platform::FileInfo source;
  platform::FileInfo copy;
};

// Target folders this run has made or found, so that each is made and
// examined once rather than once per file. Safe for several transfers at once.
class KnownFolders {
 public:
  // Makes the destination folder of a file; a folder that is a link fails
  // with the link message (copies are never written through links).
  void EnsureDestination(const std::string& folder);
  // Makes a work folder of the run.
  void EnsureWork(const std::string& folder);
  // Forgets everything: after a failed attempt a folder may be gone.
  void Forget();

 private:
  bool Known(const std::unordered_set<std::string>& set, const std::string& folder);
  void Add(std::unordered_set<std::string>& set, const std::string& folder);

  std::mutex mutex_;
  std::unordered_set<std::string> destinations_;
  std::unordered_set<std::string> work_;
};

// The target's free space as the transfers of a run share it: each new
// transfer counts, besides its own file, the bytes the transfers in flight
// still have to write, so that several at once never start more than one at
// a time would. On a network volume the free space is read at most every
// kFreeSpaceReuseMs: in between a claim is granted from the last reading
// less everything claimed since (as if every claim were written in full),
// and a claim that this estimate cannot grant reads the volume again, so a
// refusal always rests on a fresh reading.
class FreeSpaceShare {
 public:
  // One transfer's claim on the free space, from its check until it ends.
  // It learns through Bytes how far its file has come (and passes that on).
  class Claim : public ByteProgress {
   public:
    // Fails with the free-space message when the volume of `folder` has less
    // than `size` + the margin beyond what the other claims still need; a
    // volume that does not tell its free space is not checked.
    Claim(FreeSpaceShare& share, const std::string& folder, int64_t size, ByteProgress& forward);
    ~Claim() override;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    void Bytes(int64_t done, int64_t total) override;

   private:
    friend class FreeSpaceShare;
    FreeSpaceShare& share_;
    ByteProgress& forward_;
    const int64_t size_;
    std::atomic<int64_t> remaining_;
  };

 private:
  int64_t StillNeeded();  // expects mutex_ held
  // Expects mutex_ held: whether the last reading, less what was claimed
  // since, grants `needed` bytes without asking the volume.
  bool GrantedByLastReading(int64_t needed);

  std::mutex mutex_;
  std::vector<Claim*> claims_;
  std::optional<int64_t> lastFree_;  // the volume's last reading less the claims since
  Ticks lastReadUtc_ = kMinTime;
};
inline constexpr int kFreeSpaceReuseMs = 2000;

// The job's bandwidth limit for the run as a whole: every transfer hands each
// chunk it wrote to the run's one pacer, which holds it back while the run is
// ahead of the limit. One chunk waits at most kMaxBandwidthPauseMs of pause
// of its own; pauses of several transfers follow one another, so a run with
// several in flight goes no faster than one with a single transfer.
class BandwidthPacer {
 public:
  explicit BandwidthPacer(int limitKBs) : limitKBs_(limitKBs) {}
  // After a chunk of `bytes` whose reading began at `chunkStartedUtc`. The
  // wait is slept a second at most at a time, each after a stop test.
  void Pace(int64_t bytes, Ticks chunkStartedUtc, const StopTest& stop);

 private:
  const int limitKBs_;
  std::mutex mutex_;
  Ticks due_ = kMinTime;          // when the bytes paced so far are allowed
  Ticks pausedUntil_ = kMinTime;  // end of the latest pause handed out
};

// The work-file names (without their ending) of the files that failed in a
// run: what the end of the run leaves for a later run to continue or put back.
class FailedWork {
 public:
  void Add(const std::string& workBase);  // as WorkBase gives it
  std::unordered_set<std::string> Names();

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> names_;
};

// The job's work files as one listing of its work folder showed them, for
// a target on a network volume: a file's first attempt learns from it that
// it has no ".part" or ".meta" to continue or remove, without looking at
// each. Only the first question about a work name is answered from the
// listing; later ones (a retry) look again.
class WorkAtStart {
 public:
  // Whether `workBase` (as WorkBase gives it, in `folder`, which exists)
  // surely has no work files yet.
  bool KnownAbsent(const std::string& folder, const std::string& workBase);
  // Questions about `workBase` are no longer answered from the listing.
  void LookAgain(const std::string& workBase);

 private:
  std::mutex mutex_;
  bool listed_ = false;
  std::optional<std::unordered_set<std::string>> present_;  // upper-cased names, no ending
  std::unordered_set<std::string> asked_;
};

// What the transfers of one run share.
struct RunWide {
  explicit RunWide(const BackupJob& job) : bandwidth(job.BandwidthLimitKBs) {}
  KnownFolders folders;
  FreeSpaceShare space;
  BandwidthPacer bandwidth;
  FailedWork failed;
  WorkAtStart work;
  VersionTreeAtStart versions;
};

// The clean-up at the end of a run that was neither stopped nor failed as a
// whole, from one listing of the job's work folder. Work files outlive their
// commit when the process ends between the commit and its clean-up, and a
// later run skips the unchanged file. Removed: every work file of a file that
// did not fail in this run, unless a ".part" and its ".meta" are there (a
// later run may continue them; after a commit no ".part" is left). Kept:
// everything of the files in `failed`. Best effort: what cannot be removed waits for the
// next run.
void RemoveStrayWorkFiles(const BackupJob& job, const std::unordered_set<std::string>& failed);

// One file handled but not yet counted and reported. Exactly one of copied
// (`digest` set), skipped (neither set) or failed (`errorClass` set).
struct FileOutcome {
  std::string relative;
  std::optional<std::string> digest;  // the committed copy's digest or "kapalı"
  std::string errorClass;
  std::string errorMessage;
};

// Whether the scan's view of the file already decides a skip, without
// reading anything (no hash comparison is asked for).
bool SkippedByScan(const BackupJob& job, const ScannedFile& scanned);

// The work of one file up to its outcome: the skip decision (from `scanned`
// when given, else from the file system), the folder and link checks, the
// free-space check and the attempts. Safe to run for several files at once
// when their destinations differ; `run` is what they share. Passes on RunStopped, and a failure to map
// the file (which the scan has already survived).
FileOutcome TransferFile(const BackupJob& job, const std::string& file, const ScannedFile* scanned,
                         const StopTest& stop, ByteProgress& bytes, RunWide& run);

// Counts the outcome, writes its report row and, for a failure, its log line.
void RecordOutcome(const BackupJob& job, const FileOutcome& outcome, BackupResult& result,
                   RunReport& report);

// Handles one source file completely: exactly one of Copied, Skipped, Errors
// goes up and exactly one report row is written. Passes on RunStopped, and a
// failure to map the file (which the scan has already survived).
void CopyOne(const BackupJob& job, const std::string& file, BackupResult& result,
             const StopTest& stop, RunReport& report, LiveProgress& progress);

// Sizes differ or last-write times differ by more than 2 seconds; true when
// the copy does not exist.
bool FileChanged(const std::string& source, const std::string& dest);
bool FileChanged(const platform::FileInfo& source, const platform::FileInfo& dest);
// SHA-256 of the whole file, 64 uppercase hex digits.
std::string FileHash(const std::string& path);
// "YETKİ", "UZUN_YOL", "KİLİTLİ_DOSYA", "AĞ_KESİNTİSİ", "DİSK_DOLU" or "DOSYA_HATASI".
std::string Classify(const std::exception& error);

bool PrefixMatches(const std::string& src, const std::string& part, int64_t size,
                   const StopTest& stop);

// Wait after failed attempt i: 750 * 2^i ms, at most 15,000.
int RetryWaitMs(int attempt);
// The work folder of the job in the target and the base path of dest's work files.
std::string WorkFolder(const BackupJob& job);
std::string WorkBase(const BackupJob& job, const std::string& dest);

}  // namespace zeva::EnterpriseBackup
