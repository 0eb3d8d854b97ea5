/*
 * Runs Stat on copy paths across a set of worker threads while the caller keeps adding them. Add
 * gives each path its add order as an index and queues it under one mutex. Workers take batches,
 * stat them with the lock released, then store each result at its index and keep the failure with
 * the lowest index. Finish waits until examined_ reaches added_, and Close ends and joins the
 * threads.
 */
#include "EnterpriseBackup/CopyExaminer.h"


namespace zeva::EnterpriseBackup {
namespace {
// Copies a thread takes at a time: fewer wake-ups, and nearby names of one
// folder stay together.
constexpr size_t kBatch = 64;
// At most 4096 paths wait before Add blocks.
constexpr size_t kMaxQueued = 64 * kBatch;
}  // namespace

CopyExaminer::CopyExaminer(int threads) {
  threads_.reserve(static_cast<size_t>(threads));
  try {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // Joins any threads already started, since destroying a joinable std::thread terminates the
    // process.
    Close();
    throw;
  }
}

CopyExaminer::~CopyExaminer() { Close(); }

void CopyExaminer::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
}

void CopyExaminer::Add(std::string copyPath) {
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    // A walk far ahead of the examination would hold every path twice.
    if (queue_.size() >= kMaxQueued) {
      // Wakes every worker before blocking, so the full queue is drained while Add waits.
      queued_.notify_all();
      space_.wait(lock, [this] { return queue_.size() < kMaxQueued; });
    }
    queue_.emplace_back(added_++, std::move(copyPath));
    // Only every 64th queued path wakes a worker, for example at sizes 64 and 128.
    wake = queue_.size() % kBatch == 0;
  }
  if (wake) queued_.notify_one();
}

std::deque<platform::FileInfo> CopyExaminer::Finish() {
  // Any shorter tail is woken here.
  queued_.notify_all();
  std::unique_lock lock(mutex_);
  // The batch rule leaves a short tail queued without a wake-up.
  idle_.wait(lock, [this] { return examined_ == added_; });
  if (failure_) std::rethrow_exception(failure_);
  results_.resize(added_);
  return std::move(results_);
}

void CopyExaminer::Work() {
  auto& files = platform::Env::Current().Files();
  std::vector<std::pair<size_t, std::string>> batch;
  std::vector<std::pair<size_t, platform::FileInfo>> seen;
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    // Leaves even when paths are queued; Close has cleared them.
    if (closing_) return;
    batch.clear();
    while (!queue_.empty() && batch.size() < kBatch) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    lock.unlock();
    // Taking the batch freed room, so a blocked Add can go on.
    space_.notify_one();

    seen.clear();
    std::exception_ptr failure;
    size_t failedAt = 0;
    for (const auto& [index, path] : batch) {
      try {
        seen.emplace_back(index, files.Stat(path));
      } catch (...) {
        // Keeps the lowest index within this batch: failures at 7 and then 3 keep 3.
        if (!failure || index < failedAt) {
          failure = std::current_exception();
          failedAt = index;
        }
      }
    }

    lock.lock();
    for (const auto& [index, info] : seen) {
      // Batches finish out of order, so later indices may arrive first and leave gaps that other
      // workers fill.
      if (results_.size() <= index) results_.resize(index + 1);
      results_[index] = info;
    }
    if (failure && (!failure_ || failedAt < failedIndex_)) {
      failure_ = failure;
      failedIndex_ = failedAt;
    }
    // Failed paths count as examined too, so Finish can return and throw.
    examined_ += batch.size();
    if (examined_ == added_) idle_.notify_all();
  }
}

}  // namespace zeva::EnterpriseBackup
