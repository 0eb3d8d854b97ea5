#pragma once

// The machine's sealing key: 32 random bytes in
// <CommonAppData>/ZevaBilgisayarYedeklemeMachine/machine.key, a root-only
// file (folder 0700, file 0600) outside the data folder, so that a copy of
// the data folder taken elsewhere carries no key. Made on first use; of two
// processes making it at the same time, both end up with the one that was
// linked into place first.

#include <cstddef>

namespace zeva::platform::linux_impl {

class MachineKey {
 public:
  static constexpr size_t kSize = 32;

  // Loads the key, making it when missing. A key file of the wrong size
  // fails with SealRefusedError(): nothing sealed under it can be opened.
  MachineKey();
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
