// A job's progress file as the window reads it (ProgressStore::Read, which
// gives nothing for a damaged file), and its document as Parse sees it: what
// parses must format and parse back to the same record.

#include "Common/Error.h"
#include "FuzzSupport.h"
#include "LiveProgress/LiveProgress.h"

namespace {

constexpr const char* kJobId = "0f3c2b1a9d8e4f7a8b6c5d4e3f2a1b0c";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zeva;
  const std::string bytes = fuzz::Bytes(data, size);
  fuzz::Env().files.PutFile(ProgressStore::FilePath(kJobId), bytes);
  const std::optional<ProgressInfo> read = ProgressStore::Read(kJobId);
  ProgressStore::Recent(read);

  ProgressInfo parsed;
  try {
    parsed = ProgressStore::Parse(bytes);
  } catch (const ZevaError&) {
    fuzz::Check(!read, "Read gives a record that Parse refuses");
    return 0;
  }
  fuzz::Check(read.has_value(), "Read gives nothing for a record that Parse accepts");
  const std::string written = ProgressStore::Format(parsed);
  try {
    fuzz::Check(ProgressStore::Format(ProgressStore::Parse(written)) == written,
                "a progress record changes when written and read", written);
  } catch (const ZevaError& e) {
    fuzz::Fail("a written progress record does not parse", std::string(e.what()) + "\n" + written);
  }
  return 0;
}
