#pragma once

// SHA-256 fed piece by piece, for digests taken while a file streams past
// (the source bytes of a transfer) instead of reading it a second time.

#include <cstddef>
#include <memory>
#include <string>

namespace zeva::EnterpriseBackup {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void Update(const void* data, size_t size);
  // 64 uppercase hexadecimal digits (the file digest form). Ends the stream.
  std::string FinishUpper();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zeva::EnterpriseBackup
