#pragma once

#include <string>

#include "AdminAccess/AdminAccess.h"

namespace zeva::testing {

// The password the test build's verifier (ZEVA_ADMIN_VERIFIER) was made from.
inline constexpr const char* kTestPassword = "Test-Şifre-çğıİöşü 2.1.5";

// A verifier of `password` with a fixed salt and few iterations, so that
// lockout and prompt tests need not pay for 350,000 iterations per try.
AdminAccess::Verifier MakeVerifier(const std::string& password, int iterations = 1000);

}  // namespace zeva::testing
