// The worker side of share transfers: one thread reads the parent's frames
// (a stop takes effect at once, the end of the socket is a stop too), the
// main thread does one file at a time.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "EnterpriseBackup/ShareWorker.h"
#include "Models/Storage.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "NetworkCredentials/ShareCredentials.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {
namespace {

constexpr size_t kReadPiece = 64 * 1024;

class Inbox {
 public:
  Inbox() : reader_([this] { Read(); }) {}
  ~Inbox() { reader_.join(); }  // the caller waits for the end of the input first
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  // The next frame other than a stop; nothing once the parent closed.
  std::optional<frames::Frame> Next() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (queue_.empty()) return std::nullopt;
    frames::Frame frame = std::move(queue_.front());
    queue_.pop_front();
    return frame;
  }
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  void Read() {
    frames::Decoder decoder;
    try {
      while (std::optional<std::string> bytes = platform::Workers().ReadInput(kReadPiece)) {
        decoder.Add(*bytes);
        WipeSecret(*bytes);  // the job's frame carries the account's password
        while (std::optional<frames::Frame> frame = decoder.Next()) {
          if (frame->kind == 'S') {
            stopped_.store(true);
            continue;
          }
          std::lock_guard lock(mutex_);
          queue_.push_back(std::move(*frame));
          arrived_.notify_one();
        }
      }
    } catch (const std::exception&) {
      // Damage: as good as a closed socket.
    }
    stopped_.store(true);
    std::lock_guard lock(mutex_);
    closed_ = true;
    arrived_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<frames::Frame> queue_;
  bool closed_ = false;
  std::atomic<bool> stopped_{false};
  std::thread reader_;  // last: it uses everything above
};

void Send(char kind, const std::vector<std::string>& fields) {
  platform::Workers().WriteOutput(frames::Encode(kind, fields));
}

class SentBytes : public ByteProgress {
 public:
  void Bytes(int64_t done, int64_t total) override {
    Send('B', {std::to_string(done), std::to_string(total)});
  }
};

// The job of the 'J' frame, its shares connected with the account it
// brought, and each share root listed once, so that a share that refuses
// another session is known before any file.
BackupJob TakeJob(const frames::Frame& frame, std::optional<NetworkShareSession>& session) {
  if (frame.kind != 'J' || frame.fields.size() != 3) throw ZevaError("Görev alınamadı.");
  JobList jobs = Storage::ParseJobs(frame.fields[0]);
  if (jobs.Items.size() != 1) throw ZevaError("Görev alınamadı.");
  BackupJob job = jobs.Items.front();
  if (job.UseNetworkCredentials)
    session.emplace(
        NetworkShareSession::Open(job, ShareCredentials(frame.fields[1], frame.fields[2])));
  auto& files = platform::Env::Current().Files();
  for (const std::optional<std::string>& path : {job.SourcePath, job.TargetPath})
    if (const std::optional<std::string> root = NetworkShareSession::ShareRoot(path))
      files.List(*root);
  return job;
}

}  // namespace

int ServeShareTransfers() {
  if (platform::Workers().InputIsTerminal()) {
    platform::Env::Current().Terminal().Err(
        "Bu kip yalnızca bir yedekleme çalışmasının başlattığı aktarım işlemi içindir.\n");
    return 2;
  }
  Inbox inbox;
  std::optional<NetworkShareSession> session;
  std::optional<BackupJob> job;
  if (std::optional<frames::Frame> first = inbox.Next()) {
    try {
      job = TakeJob(*first, session);
      Send('R', {});
    } catch (const std::exception& error) {
      Send('E', {error.what()});
    }
  }
  if (job) {
    RunWide run(*job);
    const StopTest stop = [&inbox] { return inbox.Stopped(); };
    while (std::optional<frames::Frame> frame = inbox.Next()) {
      if (frame->kind != 'F') continue;
      try {
        std::string file;
        const ScannedFile scanned = frames::ToScanned(frame->fields, file);
        Send('A', {});
        SentBytes bytes;
        const FileOutcome outcome = TransferFile(*job, file, &scanned, stop, bytes, run);
        Send('O', frames::FromOutcome(outcome));
      } catch (const RunStopped&) {
        Send('X', {});
      } catch (const std::exception& error) {
        Send('Z', {error.what()});
      }
    }
  }
  while (inbox.Next()) {
  }
  return job ? 0 : 1;
}

}  // namespace zeva::EnterpriseBackup
