#pragma once

// What every fuzz target shares: one in-memory platform for the whole
// process (each input is put where the product reads it and removed again),
// and a check that stops the run with a message, so that a broken invariant
// is a finding like a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/fake/FakeEnv.h"

namespace zeva::fuzz {

inline platform::fake::FakeEnv& Env() {
  static platform::fake::FakeEnv env;
  static platform::Env::Scope scope(env);  // current until the process exits
  return env;
}

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n%s\n", what, detail.c_str());
  std::abort();
}

inline void Check(bool holds, const char* what, const std::string& detail = std::string()) {
  if (!holds) Fail(what, detail);
}

}  // namespace zeva::fuzz
