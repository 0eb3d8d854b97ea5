/*
 * Passes job ids to the service as small files in the requests folder. Write fills a new temporary
 * file and gives it its request name only once it is closed. Pending lists the files that carry
 * the request extension. Take reads one of them, deletes it and returns its trimmed text, so a
 * request that has been taken is gone.
 */
#include "BackupService/RunNowRequests.h"

#include <memory>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::RunNowRequests {
namespace {

platform::FileSystem& Files() { return platform::Env::Current().Files(); }

bool IsRequestName(const std::string& name) {
  // The suffix is compared without regard to case, so "X.REQUEST" counts.
  const std::string_view extension = kRequestExtension;
  return name.size() >= extension.size() &&
         EqualsIgnoreCase(std::string_view(name).substr(name.size() - extension.size()),
                          extension);
}

}  // namespace

std::string Write(const std::string& jobId) {
  const std::string folder = Paths::Requests();
  const std::string name = NewGuid();
  const std::string temp = Paths::Join(folder, name + kTempExtension);
  const std::string request = Paths::Join(folder, name + kRequestExtension);
  // CreateNew on a fresh GUID name; a write that fails leaves the temp file behind.
  std::unique_ptr<platform::WritableFile> file = Files().CreateNew(temp);
  file->Write(jobId);
  file->Close();
  // This rename is the step that makes the request visible to Pending.
  Files().Rename(temp, request);
  return request;
}

std::vector<std::string> Pending() {
  const std::string folder = Paths::Requests();
  std::vector<std::string> paths;
  for (const platform::DirEntry& entry : Files().List(folder)) {
    if (!entry.info.isDirectory && !entry.info.isLink && IsRequestName(entry.name)) {
      paths.push_back(Paths::Join(folder, entry.name));
    }
  }
  return paths;
}

std::string Take(const std::string& path) {
  std::string content;
  try {
    // The size limit is passed to the read itself, so an oversized file is refused rather than
    // read.
    content = Files().ReadRegularFile(path, kMaxRequestBytes);
  } catch (const ZevaError& error) {
    // Not a request the window wrote (a FIFO, a link, a device, a large
    // file): removed unread, so that it is reported once, not every cycle.
    if (error.code() == winerr::kCantAccessFile) {
      try {
        Files().Delete(path);
      } catch (const ZevaError&) {
      }
    }
    // Every read failure reaches the caller, whether or not the delete worked.
    throw;
  }
  std::string text = Trim(content);
  // A failed delete throws here, so no text is returned for it.
  Files().Delete(path);
  return text;
}

}  // namespace zeva::RunNowRequests
