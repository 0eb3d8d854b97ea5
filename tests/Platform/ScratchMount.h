#pragma once

// A small file system of a given type mounted on a fresh folder for one test
// (needs root), unmounted at the end: a full disk (tmpfs with a size) or a
// volume without ACLs (ramfs).

#include <sys/mount.h>

#include <string>

#include "TempFolder.h"

namespace zeva::platform::testing {

class ScratchMount {
 public:
  ScratchMount(const char* type, const char* options) {
    mounted_ = ::mount(type, folder_.host().c_str(), type, 0, options) == 0;
  }
  ~ScratchMount() {
    if (mounted_) ::umount2(folder_.host().c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
  bool mounted_ = false;
};

}  // namespace zeva::platform::testing
