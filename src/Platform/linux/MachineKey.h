#pragma once

// The machine's sealing key: 32 random bytes in
// <CommonAppData>/ZevaBilgisayarYedeklemeMachine/machine.key, a root-only
// file (folder 0700, file 0600) outside the data folder, so that a copy of
// the data folder taken elsewhere carries no key. Made on the first seal; of
// two processes making it at the same time, both end up with the one that was
// linked into place first. Never made anew while blobs sealed under a lost
// key are kept (share accounts in the data folder's Secrets, Hyper-V NAS
// accounts): that fails with a message saying so, as does opening a blob
// when there is no key.

#include <cstddef>

namespace zeva::platform::linux_impl {

class MachineKey {
 public:
  static constexpr size_t kSize = 32;

  enum class Use { kSeal, kUnseal };

  // Loads the key. For kSeal a missing key is made unless sealed blobs are
  // kept; for kUnseal it never is. A key file of the wrong size fails with
  // ThrowSealRefused(): nothing sealed under it can be opened.
  explicit MachineKey(Use use);
  ~MachineKey();
  MachineKey(const MachineKey&) = delete;
  MachineKey& operator=(const MachineKey&) = delete;

  const unsigned char* data() const { return bytes_; }

 private:
  unsigned char bytes_[kSize];
};

// The failure of every blob that does not open here (another machine key,
// another entropy, damaged or truncated): Windows' NTE_BAD_KEY_STATE.
[[noreturn]] void ThrowSealRefused();

}  // namespace zeva::platform::linux_impl
