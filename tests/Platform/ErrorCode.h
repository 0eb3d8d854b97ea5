#pragma once

// The Windows code a failing platform call carries.

#include <functional>

#include "Common/Error.h"

namespace zeva::platform::testing {

// The code of the ZevaError that `action` throws; kNone when it returns.
inline int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZevaError& e) {
    return e.code();
  }
  return winerr::kNone;
}

}  // namespace zeva::platform::testing
