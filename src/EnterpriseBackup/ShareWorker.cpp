// The parent side of share transfers: starting the workers, handing each the
// job, and one file at a time.
#include "EnterpriseBackup/ShareWorker.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "Models/Storage.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "NetworkCredentials/ShareCredentials.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadPiece = 64 * 1024;
// Each wait for worker output lasts this long, so the stop and the deadline are looked at even
// when the worker is silent.
constexpr int kPollMs = 200;

// Text with no leading number, or a number beyond int64, gives 0; "12x" still gives 12.
int64_t Number(const std::string& text) {
  try {
    return std::stoll(text);
  } catch (const std::logic_error&) {
    return 0;
  }
}

bool OnShare(const BackupJob& job) {
  auto& files = platform::Env::Current().Files();
  for (const std::optional<std::string>& path : {job.SourcePath, job.TargetPath})
    if (path && files.IsNetworkVolume(*path)) return true;
  return false;
}

}  // namespace

// A frame already in the decoder goes first, since one read may carry several frames; any
// exception here counts as a lost worker.
std::optional<frames::Frame> ShareWorker::Receive(int timeoutMs) {
  try {
    if (std::optional<frames::Frame> frame = decoder_.Next()) return frame;
    const std::optional<std::string> bytes = child_->Read(kReadPiece, timeoutMs);
    if (!bytes) return std::nullopt;
    decoder_.Add(*bytes);
    if (std::optional<frames::Frame> frame = decoder_.Next()) return frame;
    // Bytes came but no whole frame yet: reported as an idle tick, as if the wait had run out.
    return frames::Frame{};
  } catch (const std::exception&) {
    return std::nullopt;  // damage: the worker is not trusted with more
  }
}

bool ShareWorker::AwaitReady(Clock::time_point deadline, const StopTest& stop) {
  while (Clock::now() < deadline && !(stop && stop())) {
    const std::optional<frames::Frame> frame = Receive(kPollMs);
    if (!frame) return false;
    if (frame->kind == 'R') return true;
    // Any other frame, such as the worker's 'E' error report, means it will not serve.
    if (frame->kind != 0) return false;
  }
  return false;
}

ShareWorker::Result ShareWorker::Transfer(const std::string& file, const ScannedFile& scanned,
                                          const StopTest& stop, ByteProgress& bytes,
                                          FileOutcome& outcome) {
  // Nothing of the file reached the worker, so it can still be done here.
  if (!child_->Write(frames::Encode('F', frames::FromScanned(file, scanned)))) return Result::kLost;
  bool taken = false;
  bool stopSent = false;
  // Gone or untrustworthy: what it may have left on its way to the server
  // decides whether the file can be done again here.
  const auto lost = [&] {
    child_->Kill();
    // 'A' is sent just before the worker starts its transfer, so until it arrives, killing the
    // worker leaves nothing on its way to the server.
    return taken ? Result::kDied : Result::kLost;
  };
  for (;;) {
    if (!stopSent && stop && stop()) {
      // The stop is sent once and the loop keeps reading, so the worker can end its file itself.
      child_->Write(frames::Encode('S', {}));
      stopSent = true;
    }
    const std::optional<frames::Frame> frame = Receive(kPollMs);
    if (!frame) return lost();
    switch (frame->kind) {
      case 0:
        continue;
      case 'A':
        taken = true;
        continue;
      case 'B':
        // A progress frame with the wrong number of fields is ignored rather than treated as
        // damage.
        if (frame->fields.size() == 2)
          bytes.Bytes(Number(frame->fields[0]), Number(frame->fields[1]));
        continue;
      case 'O':
        try {
          outcome = frames::ToOutcome(frame->fields);
        } catch (const std::exception&) {
          return lost();
        }
        return Result::kDone;
      case 'X':
        return Result::kStopped;
      case 'Z':  // the worker's calls for the file have all returned
        return Result::kLost;
      default:
        return lost();
    }
  }
}

std::vector<std::unique_ptr<ShareWorker>> StartShareWorkers(const BackupJob& readJob,
                                                            const SourceList& list,
                                                            const StopTest& stop) {
  std::vector<std::unique_ptr<ShareWorker>> ready;
  if (!OnShare(readJob)) return ready;
  const auto toTransfer = static_cast<int>(std::count_if(
      list.scanned.begin(), list.scanned.end(),
      [&](const ScannedFile& scanned) { return !SkippedByScan(readJob, scanned); }));
  const int count = std::min(platform::Workers().ShareWorkers(), toTransfer);
  // Fewer than two files, or no worker allowed, gives none; for example, a platform count of 4 and
  // 3 files to transfer give 3 workers.
  if (count < 1 || toTransfer < 2) return ready;

  BackupJob workerJob = readJob;
  if (readJob.BandwidthLimitKBs > 0) {
    // This process keeps a share of the limit: 1000 KB/s with 3 workers gives each worker 250,
    // while a limit of 3 gives 0 and no workers start.
    workerJob.BandwidthLimitKBs = readJob.BandwidthLimitKBs / (count + 1);
    if (workerJob.BandwidthLimitKBs < 1) return ready;
  }
  // The fields are the job alone as a serialized job list, then the account's user name and
  // password, which stay empty without network credentials.
  std::vector<std::string> fields{Storage::FormatJobs(JobList{{workerJob}}), "", ""};
  try {
    if (readJob.UseNetworkCredentials) {
      ShareCredentials account = NetworkCredentialStore::Read(readJob.Id);
      fields[1] = account.UserName;
      fields[2] = account.Password;
    }
  } catch (const std::exception&) {
    return ready;
  }
  std::string jobFrame = frames::Encode('J', fields);
  // The password now survives only in jobFrame, which is wiped once every worker has been sent it.
  WipeSecret(fields[2]);

  std::vector<std::unique_ptr<ShareWorker>> started;
  for (int i = 0; i < count; ++i) {
    try {
      auto child = platform::Workers().Start({kShareWorkerOption});
      // A worker that cannot take the job is dropped and the rest still start; an exception while
      // starting one ends the starting.
      if (!child->Write(jobFrame)) continue;
      started.push_back(std::make_unique<ShareWorker>(std::move(child)));
    } catch (const std::exception&) {
      break;
    }
  }
  WipeSecret(jobFrame);
  // All workers share one deadline: they are waited for in turn, each with whatever time the
  // earlier ones left.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(ShareWorker::kReadyWaitMs);
  for (std::unique_ptr<ShareWorker>& worker : started)
    if (worker->AwaitReady(deadline, stop)) ready.push_back(std::move(worker));
  return ready;
}

}  // namespace zeva::EnterpriseBackup
