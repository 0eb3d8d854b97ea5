// One password try at the product's iteration count: what a person waits for
// after pressing Enter, and what slows down guessing.

#include <benchmark/benchmark.h>

#include "AdminAccess/AdminAccess.h"

namespace {

// The verifier of the test password the test suites use; a wrong try is timed.
constexpr const char* kTestVerifier =
    "8b65806eb7264db3686ecb2638461215b0450b884e21172efedb2011c9c065ac:"
    "b1fecc1f438faf2af94c1e1f2761bd9401d362d9f92bc8857f2079beebabef51";

void BM_AdminPasswordWrongTry(benchmark::State& state) {
  zeva::AdminAccess::Verifier verifier;
  if (!zeva::AdminAccess::ParseVerifier(kTestVerifier, verifier)) {
    state.SkipWithError("test verifier does not parse");
    return;
  }
  zeva::AdminAccess access(verifier, [] { return zeva::Ticks{0}; });
  state.counters["iterations"] = verifier.iterations;
  for (auto _ : state) benchmark::DoNotOptimize(access.Check("yanlış şifre"));
}
BENCHMARK(BM_AdminPasswordWrongTry)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
