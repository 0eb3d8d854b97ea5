// jobs.xml as the service, the console and the window load it.

#include "Models/Paths.h"
#include "Models/Storage.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zeva;
  fuzz::CheckStoreRoundTrip(Paths::Jobs(), fuzz::Bytes(data, size), Storage::LoadJobs,
                            Storage::SaveJobs, Storage::FormatJobs);
  return 0;
}
