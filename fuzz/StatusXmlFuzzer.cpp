// status.xml as the service, the runs and the window load it.

#include "Models/Paths.h"
#include "Models/Storage.h"
#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zeva;
  fuzz::CheckStoreRoundTrip(Paths::Statuses(), fuzz::Bytes(data, size), Storage::LoadStatuses,
                            Storage::SaveStatuses, Storage::FormatStatuses);
  return 0;
}
