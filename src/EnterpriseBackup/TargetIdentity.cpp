#include "EnterpriseBackup/TargetIdentity.h"

#include <memory>
#include <optional>

#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "LongPaths/LongPaths.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {
namespace {

std::string ReadIdentity(const std::string& path) { return Trim(FileOps::ReadText(path)); }

// The marker's identity; nothing when there is no marker. Read without a
// look first: a bound target has its marker, and on a share the look would
// be three requests of its own.
std::optional<std::string> ReadMarker(const std::string& path) {
  try {
    return ReadIdentity(path);
  } catch (const ZevaError& e) {
    if (e.code() == winerr::kFileNotFound || e.code() == winerr::kPathNotFound)
      return std::nullopt;
    throw;
  }
}

// Create-new and unshared: a file that appeared in the meantime is never
// overwritten, the write fails instead.
void WriteNewIdentity(const std::string& path, const std::string& value) {
  std::unique_ptr<platform::WritableFile> file = platform::Env::Current().Files().CreateNew(path);
  file->Write(value);
  file->Flush();
  file->Close();
}

}  // namespace

std::string IdentityMarkerPath(const BackupJob& job) {
  return LongPaths::Target(job.TargetPath.value_or(std::string()),
                           ".zeva-target-" + job.Id + ".id");
}

std::string IdentityRecordPath(const BackupJob& job) {
  return Paths::Join(Paths::TargetIdentities(), job.Id + ".txt");
}

void CheckTargetIdentity(const BackupJob& job) {
  platform::FileSystem& files = platform::Env::Current().Files();
  files.CreateDirectories(LongPaths::Io(job.TargetPath));
  if (!job.RequireDestinationIdentity) return;

  files.CreateDirectories(Paths::TargetIdentities());
  const std::string record = IdentityRecordPath(job);
  const std::string marker = IdentityMarkerPath(job);
  if (files.Exists(record)) {
    const std::string expected = ReadIdentity(record);
    if (ReadMarker(marker) != expected) throw ZevaError(kIdentityChangedMessage);
    return;
  }
  if (files.Exists(marker)) throw ZevaError(kForeignIdentityMessage);
  // Marker first: a run cut off between the two writes leaves a marker
  // without a record, which the next run refuses rather than binding anew.
  const std::string value = NewGuid();
  WriteNewIdentity(marker, value);
  WriteNewIdentity(record, value);
}

}  // namespace zeva::EnterpriseBackup
