#include "EnterpriseBackup/CopyPhase.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Common/Text.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/ShareWorker.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {
namespace {

constexpr size_t kWindowPerTransfer = 64;
// A worker's failure of this class may be its own lost connection.
constexpr const char* kNetworkErrorClass = "AĞ_KESİNTİSİ";
constexpr const char* kFileErrorClass = "DOSYA_HATASI";
constexpr const char* kWorkerDiedMessage =
    "Aktarım işlemi dosyanın ortasında beklenmedik biçimde sona erdi; dosya bir sonraki "
    "çalışmada yeniden kopyalanacak.";
constexpr size_t kDestinationStripes = 256;
// How often the waiting thread refreshes the live progress during a long transfer.
constexpr auto kProgressRefresh = std::chrono::milliseconds(500);

void Finish(const BackupJob& job, const FileOutcome& outcome, BackupResult& result,
            RunReport& report, LiveProgress& progress) {
  RecordOutcome(job, outcome, result, report);
  ++progress.Processed;
  CopyCounters(result, progress);
  progress.Publish(false);
}

// The outcome of a file the scan already found unchanged.
FileOutcome SkippedOutcome(const BackupJob& job, const std::string& file) {
  FileOutcome outcome;
  outcome.relative = Relative(job.SourcePath, file);
  return outcome;
}

void CopyInTurn(const BackupJob& job, const SourceList& list, const StopTest& stop,
                BackupResult& result, RunReport& report, LiveProgress& progress, RunWide& run) {
  LiveByteProgress bytes(progress);
  for (size_t i = 0; i < list.files.size(); ++i) {
    ThrowIfStopped(stop);
    progress.CurrentBytes = 0;
    progress.CurrentTotal = 0;
    const FileOutcome outcome =
        SkippedByScan(job, list.scanned[i])
            ? SkippedOutcome(job, list.files[i])
            : TransferFile(job, list.files[i], &list.scanned[i], stop, bytes, run);
    Finish(job, outcome, result, report, progress);
  }
}

// One file in flight: its outcome once done, and its bytes meanwhile.
struct Slot {
  bool done = false;  // guarded by the pool's mutex, as are the two below
  FileOutcome outcome;
  std::exception_ptr passOn;  // RunStopped or a failure that ends the run
  std::atomic<int64_t> bytesDone{0};
  std::atomic<int64_t> bytesTotal{0};
};

class SlotBytes : public ByteProgress {
 public:
  explicit SlotBytes(Slot& slot) : slot_(slot) {}
  void Bytes(int64_t done, int64_t total) override {
    slot_.bytesDone.store(done, std::memory_order_relaxed);
    slot_.bytesTotal.store(total, std::memory_order_relaxed);
  }

 private:
  Slot& slot_;
};

// Workers take the files in walk order, at most a window ahead of the file
// this thread reports next; this thread reports them in walk order.
class ParallelCopy {
 public:
  // With `remotes`, each transfer thread feeds its own worker process.
  ParallelCopy(const BackupJob& job, const SourceList& list, const StopTest& stop, int transfers,
               RunWide& run, std::vector<std::unique_ptr<ShareWorker>> remotes = {})
      : remotes_(std::move(remotes)),
        job_(job),
        list_(list),
        stop_(stop),
        window_(kWindowPerTransfer * static_cast<size_t>(transfers)),
        slots_(window_),
        workerStop_(
            [this] { return aborting_.load(std::memory_order_relaxed) || (stop_ && stop_()); }),
        run_(run) {
    workers_.reserve(static_cast<size_t>(transfers));
    try {
      for (int i = 0; i < transfers; ++i)
        workers_.emplace_back([this, i] { Work(static_cast<size_t>(i)); });
    } catch (...) {
      Abort();
      throw;
    }
  }
  ~ParallelCopy() { Abort(); }
  ParallelCopy(const ParallelCopy&) = delete;
  ParallelCopy& operator=(const ParallelCopy&) = delete;

  void Run(BackupResult& result, RunReport& report, LiveProgress& progress) {
    size_t unreported = 0;  // the first file whose outcome has not been taken
    try {
      for (size_t i = 0; i < list_.files.size(); ++i) {
        ThrowIfStopped(stop_);
        progress.CurrentBytes = 0;
        progress.CurrentTotal = 0;
        const FileOutcome outcome =
            NeedsTransfer(i) ? Await(i, progress) : SkippedOutcome(job_, list_.files[i]);
        unreported = i + 1;
        Finish(job_, outcome, result, report, progress);
        Release(i);
      }
    } catch (...) {
      Abort();
      ReportFinishedFrom(unreported, result, report, progress);
      throw;
    }
    Abort();
  }

 private:
  bool NeedsTransfer(size_t i) const { return !SkippedByScan(job_, list_.scanned[i]); }
  Slot& SlotOf(size_t i) { return slots_[i % window_]; }

  // The next file for a worker; nothing when all are taken or the run ends.
  std::optional<size_t> Claim() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (aborted_) return std::nullopt;
      while (next_ < list_.files.size() && !NeedsTransfer(next_)) ++next_;
      if (next_ >= list_.files.size()) return std::nullopt;
      if (next_ < reported_ + window_) return next_++;
      claimable_.wait(lock);
    }
  }

  void Work(size_t index) {
    while (const std::optional<size_t> i = Claim()) {
      Slot& slot = SlotOf(*i);
      SlotBytes bytes(slot);
      FileOutcome outcome;
      std::exception_ptr passOn;
      try {
        std::lock_guard sameDestination(StripeOf(list_.files[*i]));
        outcome = remotes_.empty() ? TransferFile(job_, list_.files[*i], &list_.scanned[*i],
                                                  workerStop_, bytes, run_)
                                   : TransferThroughWorker(index, *i, bytes);
      } catch (...) {
        passOn = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        slot.outcome = std::move(outcome);
        slot.passOn = passOn;
        slot.done = true;
      }
      finished_.notify_one();
    }
  }

  // File i through this thread's worker process; done here instead, one
  // at a time, when the worker cannot go on before it began the file, lost
  // its server, or when the free space refuses it (the file then fails here
  // as it would have in turn); that worker is not used again. A worker that
  // ended in the middle of the file fails it: a request it had sent may still
  // reach the server's files after this process has begun the file again,
  // and the next run, which reads the target afresh, completes it. The claim
  // is made here for the whole file and held until the worker reports the end.
  FileOutcome TransferThroughWorker(size_t index, size_t i, ByteProgress& bytes) {
    const std::string& file = list_.files[i];
    const ScannedFile& scanned = list_.scanned[i];
    std::unique_ptr<ShareWorker>& worker = remotes_[index];
    if (worker) {
      std::optional<FreeSpaceShare::Claim> space;
      try {
        space.emplace(run_.space, SpaceFolder(), scanned.source.size, bytes);
      } catch (const std::exception&) {
      }
      if (space) {
        FileOutcome outcome;
        const ShareWorker::Result result =
            worker->Transfer(file, scanned, workerStop_, *space, outcome);
        switch (result) {
          case ShareWorker::Result::kDone:
            if (outcome.errorClass != kNetworkErrorClass) {
              if (!outcome.errorClass.empty()) run_.failed.Add(WorkBase(job_, Target(job_, file)));
              return outcome;
            }
            break;
          case ShareWorker::Result::kStopped:
            throw RunStopped();
          case ShareWorker::Result::kLost:
          case ShareWorker::Result::kDied:
            break;
        }
        worker.reset();
        if (result == ShareWorker::Result::kDied) return WorkerDied(file);
        // The worker may have left work files after the run's listing.
        run_.work.LookAgain(WorkBase(job_, Target(job_, file)));
      }
    }
    std::lock_guard inTurn(inProcess_);
    return TransferFile(job_, file, &scanned, workerStop_, bytes, run_);
  }

  FileOutcome WorkerDied(const std::string& file) {
    run_.failed.Add(WorkBase(job_, Target(job_, file)));
    FileOutcome outcome;
    outcome.relative = Relative(job_.SourcePath, file);
    outcome.errorClass = kFileErrorClass;
    outcome.errorMessage = kWorkerDiedMessage;
    return outcome;
  }

  // Where the free space of the target is read: its share root, which exists
  // before the first copy does.
  std::string SpaceFolder() const {
    const std::string target = job_.TargetPath.value_or(std::string());
    return NetworkShareSession::ShareRoot(target).value_or(target);
  }

  // Destinations that differ only in case share their work files: such
  // files take the same stripe and so never run at once.
  std::mutex& StripeOf(const std::string& file) {
    return stripes_[std::hash<std::string>{}(UpperInvariant(file)) % kDestinationStripes];
  }

  FileOutcome Await(size_t i, LiveProgress& progress) {
    Slot& slot = SlotOf(i);
    std::unique_lock lock(mutex_);
    while (!finished_.wait_for(lock, kProgressRefresh, [&] { return slot.done; })) {
      lock.unlock();
      progress.CurrentBytes = slot.bytesDone.load(std::memory_order_relaxed);
      progress.CurrentTotal = slot.bytesTotal.load(std::memory_order_relaxed);
      progress.Publish(false);
      lock.lock();
    }
    if (slot.passOn) std::rethrow_exception(slot.passOn);
    return std::move(slot.outcome);
  }

  // Frees file i's slot for the file a window further on.
  void Release(size_t i) {
    {
      std::lock_guard lock(mutex_);
      if (NeedsTransfer(i)) {
        Slot& slot = SlotOf(i);
        slot.done = false;
        slot.outcome = FileOutcome{};
        slot.passOn = nullptr;
        slot.bytesDone.store(0, std::memory_order_relaxed);
        slot.bytesTotal.store(0, std::memory_order_relaxed);
      }
      reported_ = i + 1;
    }
    claimable_.notify_all();
  }

  // No new transfer starts; those in flight end at their next stop check.
  void Abort() {
    {
      std::lock_guard lock(mutex_);
      aborted_ = true;
    }
    aborting_.store(true, std::memory_order_relaxed);
    claimable_.notify_all();
    for (std::thread& worker : workers_)
      if (worker.joinable()) worker.join();
  }

  // After the run ended, the files from `first` on whose transfer still
  // finished (committed, or failed on its own) are counted and reported, so
  // that the report tells of every copy the target now holds. Only after the
  // workers are gone.
  void ReportFinishedFrom(size_t first, BackupResult& result, RunReport& report,
                          LiveProgress& progress) {
    for (size_t j = first; j < next_ && j < first + window_; ++j) {
      if (!NeedsTransfer(j)) continue;
      Slot& slot = SlotOf(j);
      if (!slot.done || slot.passOn) continue;
      try {
        Finish(job_, slot.outcome, result, report, progress);
      } catch (...) {
        return;  // the run's own failure is what its caller hears of
      }
    }
  }

  std::vector<std::unique_ptr<ShareWorker>> remotes_;  // one per thread; empty: no workers
  std::mutex inProcess_;  // this process's own SMB client serves one transfer at a time
  const BackupJob& job_;
  const SourceList& list_;
  const StopTest& stop_;
  const size_t window_;
  std::vector<Slot> slots_;
  std::atomic<bool> aborting_{false};
  StopTest workerStop_;
  RunWide& run_;
  std::array<std::mutex, kDestinationStripes> stripes_;

  std::mutex mutex_;
  std::condition_variable claimable_;
  std::condition_variable finished_;
  size_t next_ = 0;      // the next file a worker may take
  size_t reported_ = 0;  // files before this one are reported
  bool aborted_ = false;

  std::vector<std::thread> workers_;  // last: they use everything above
};

}  // namespace

void CopyCounters(const BackupResult& result, LiveProgress& progress) {
  progress.Copied = result.Copied;
  progress.Skipped = result.Skipped;
  progress.Errors = result.Errors;
}

int TransfersInFlight(const BackupJob& readJob) {
  auto& files = platform::Env::Current().Files();
  const int source = files.ParallelTransfers(readJob.SourcePath.value_or(std::string()));
  const int target = files.ParallelTransfers(readJob.TargetPath.value_or(std::string()));
  return std::max(1, std::min(source, target));
}

void CopyFiles(const BackupJob& readJob, const SourceList& list, const StopTest& stop,
               BackupResult& result, RunReport& report, LiveProgress& progress) {
  const int transfers = TransfersInFlight(readJob);
  RunWide run(readJob);
  std::vector<std::unique_ptr<ShareWorker>> remotes;
  if (transfers <= 1) remotes = StartShareWorkers(readJob, list, stop);
  if (!remotes.empty()) {
    const auto count = static_cast<int>(remotes.size());
    ParallelCopy copy(readJob, list, stop, count, run, std::move(remotes));
    copy.Run(result, report, progress);
  } else if (transfers <= 1) {
    CopyInTurn(readJob, list, stop, result, report, progress, run);
  } else {
    ParallelCopy copy(readJob, list, stop, transfers, run);
    copy.Run(result, report, progress);
  }
  RemoveStrayWorkFiles(readJob, run.failed.Names());
}

}  // namespace zeva::EnterpriseBackup
