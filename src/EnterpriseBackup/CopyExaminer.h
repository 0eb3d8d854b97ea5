#pragma once

// Examines (stats) the copies of walked source files on a few threads while
// the walk goes on, so that reading the target's folders overlaps reading the
// source's instead of following it file by file. Results come back in walk
// order, and so does the first failure.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {

class CopyExaminer {
 public:
  explicit CopyExaminer(int threads);
  // Waits for the threads; what was queued and not yet examined is dropped.
  ~CopyExaminer();
  CopyExaminer(const CopyExaminer&) = delete;
  CopyExaminer& operator=(const CopyExaminer&) = delete;

  // Queues the copy of the next file in walk order.
  void Add(std::string copyPath);
  // Waits until every queued copy is examined and returns what Stat said of
  // each, in the order added. Throws the failure of the earliest copy that
  // could not be examined.
  std::deque<platform::FileInfo> Finish();

 private:
  void Work();
  void Close();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable idle_;
  std::condition_variable space_;
  std::deque<std::pair<size_t, std::string>> queue_;
  std::deque<platform::FileInfo> results_;
  size_t added_ = 0;
  size_t examined_ = 0;
  size_t failedIndex_ = 0;
  std::exception_ptr failure_;
  bool closing_ = false;
  std::vector<std::thread> threads_;  // last: they use everything above
};

}  // namespace zeva::EnterpriseBackup
