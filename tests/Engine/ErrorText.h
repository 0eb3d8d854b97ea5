#pragma once

#include <string>

#include "Common/Error.h"

namespace zeva::test {

// The message of the ZevaError that `action` throws, or "" when it returns.
template <typename Action>
std::string ErrorText(Action&& action) {
  try {
    action();
  } catch (const ZevaError& e) {
    return e.what();
  }
  return std::string();
}

}  // namespace zeva::test
