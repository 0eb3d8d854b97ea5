// A run-now request file as the service takes it: listed among the pending
// requests, read, deleted, and its trimmed text used as a job id (logged
// when no job has it). The text is the content without surrounding white
// space, and the request is gone afterwards.

#include "BackupService/RunNowRequests.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "FuzzSupport.h"
#include "Models/Log.h"
#include "Models/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zeva;
  auto& files = fuzz::Env().files;
  const std::string bytes = fuzz::Bytes(data, size);
  Paths::Ensure();
  const std::string path =
      Paths::Join(Paths::Requests(), "3d4f0a9e8b7c46d5a1e2f3b4c5d6e7f8.request");
  files.PutFile(path, bytes);
  const std::vector<std::string> pending = RunNowRequests::Pending();
  fuzz::Check(pending.size() == 1, "the request is not listed exactly once");
  std::string text;
  try {
    text = RunNowRequests::Take(pending.front());
  } catch (const ZevaError& e) {
    fuzz::Fail("a request file in place cannot be taken", e.what());
  }
  fuzz::Check(!files.Exists(path), "a taken request stays in the folder");
  fuzz::Check(text == Trim(text) && bytes.find(text) != std::string::npos,
              "the request text is not the trimmed content", text);

  // The line the service writes for an id that names no job: one line, whatever the id holds.
  for (const std::string& log : files.FilesBelow(Paths::LogDir())) files.Delete(log);
  Log::Write("system", "Bilinmeyen görev kimliği: " + text);
  const std::vector<std::string> logs = files.FilesBelow(Paths::LogDir());
  fuzz::Check(logs.size() == 1, "the unknown id is not logged");
  const std::string line = files.Content(logs.front());
  fuzz::Check(line.size() >= 2 && line.find('\n') == line.size() - 1 &&
                  line.find('\r') == line.size() - 2,
              "the unknown id is not logged as one line", line);
  return 0;
}
