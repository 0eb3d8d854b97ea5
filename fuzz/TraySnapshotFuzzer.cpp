// The public tray snapshot as the tray agent reads it, the texts it shows
// from it, and the history the next publication builds on it. What parses
// must format and parse back to the same snapshot.

#include "Common/Error.h"
#include "FuzzSupport.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zeva;
  fuzz::Env().files.PutFile(TrayPublicStatus::FilePath(), fuzz::Bytes(data, size));
  std::optional<TrayPublicSnapshot> read;
  try {
    read = TrayPublicStatus::Read();
  } catch (const ZevaError&) {
    return 0;
  }
  fuzz::Check(read.has_value(), "a present snapshot file reads as none");
  TrayPublicStatus::Summary(read);
  TrayPublicStatus::Details(read);
  TrayPublicStatus::HistoryDetails(read);

  StatusList statuses;
  JobStatus status;
  status.JobId = "0f3c2b1a9d8e4f7a8b6c5d4e3f2a1b0c";
  status.LastAttemptUtc = FromCivil(2026, 12, 16, 8, 0, 0);
  statuses.Items.push_back(status);
  const std::optional<TrayPublicSnapshot> next = TrayPublicStatus::BuildSnapshot(&statuses, read);
  fuzz::Check(next && next->History.size() <= TrayPublicStatus::kHistoryLimit,
              "the next snapshot keeps more than the last ten runs");

  const std::string written = TrayPublicStatus::Format(*read);
  try {
    fuzz::Check(TrayPublicStatus::Format(TrayPublicStatus::Parse(written)) == written,
                "a snapshot changes when written and read", written);
  } catch (const ZevaError& e) {
    fuzz::Fail("a written snapshot does not parse", std::string(e.what()) + "\n" + written);
  }
  return 0;
}
