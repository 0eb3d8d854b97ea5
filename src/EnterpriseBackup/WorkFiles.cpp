#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Common/FileOps.h"
#include "Common/Text.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/TransferSteps.h"
#include "LongPaths/LongPaths.h"

namespace zeva::EnterpriseBackup {
namespace {
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// What one work name stands for: the upper-cased name of its destination's
// work files, and which of them it is.
struct WorkName {
  std::string base;
  std::string ending;  // ".PART", ".META", ".ROLLBACK"; empty for a name we never make
};

WorkName ParseWorkName(const std::string& name) {
  static constexpr std::string_view kEndings[] = {".PART", ".META", ".ROLLBACK"};
  const std::string upper = UpperInvariant(name);
  for (std::string_view ending : kEndings)
    if (upper.ends_with(ending))
      return {upper.substr(0, upper.size() - ending.size()), std::string(ending)};
  return {};
}

}  // namespace

std::string WorkFolder(const BackupJob& job) {
  return LongPaths::Target(job.TargetPath.value_or(std::string()), ".zeva_work\\" + job.Id);
}

// The fixed-length name keeps work files usable however deep the destination
// lies; the everyday form and the upper-casing make every spelling of one
// destination share its work files.
std::string WorkBase(const BackupJob& job, const std::string& dest) {
  const std::string plain = LongPaths::Plain(LongPaths::Io(dest));
  return WorkFolder(job) + "\\" + FileOps::Sha256Hex(UpperInvariant(plain));
}

WorkFiles WorkFilesOf(const BackupJob& job, const std::string& dest) {
  const std::string base = WorkBase(job, dest);
  return WorkFiles{base + ".part", base + ".meta", base + ".rollback"};
}

TransferBuffers::TransferBuffers()
    : first(new char[FileOps::kBufferSize]), second(new char[FileOps::kBufferSize]) {}

// The source path is part of the signature, so a partial copy read through
// another path (a new shadow copy) is never continued.
std::string SourceSignature(const platform::FileInfo& before, const std::string& src) {
  return std::to_string(before.size) + ":" + std::to_string(before.lastWriteUtc) + ":" +
         FileOps::Sha256Hex(UpperInvariant(LongPaths::Io(src)));
}

// Not flushed to the disk: a signature lost in a crash only makes the next
// attempt start the ".part" over (a ".part" without its ".meta" is never
// continued), while a flush here would cost a second disk sync per file.
void WriteSignature(const std::string& meta, const std::string& signature) {
  auto file = platform::Env::Current().Files().CreateNew(meta);
  file->Write(std::string(kByteOrderMark) + signature);
  file->Close();
}

std::string ReadSignature(const std::string& meta) { return Trim(FileOps::ReadText(meta)); }

void DeleteIfExists(const std::string& path) {
  try {
    platform::Env::Current().Files().Delete(path);
  } catch (const ZevaError& error) {
    if (error.code() != winerr::kFileNotFound && error.code() != winerr::kPathNotFound) throw;
  }
}

void RemoveStrayWorkFiles(const BackupJob& job, const std::unordered_set<std::string>& failed) {
  auto& files = platform::Env::Current().Files();
  const std::string folder = WorkFolder(job);
  std::vector<platform::DirEntry> entries;
  try {
    entries = files.List(folder);
  } catch (const std::exception&) {
    return;  // no work folder, or none that can be read now
  }
  std::unordered_set<std::string> keep;
  for (const std::string& name : failed) keep.insert(UpperInvariant(name));
  std::unordered_set<std::string> withPart, withMeta;
  for (const platform::DirEntry& entry : entries) {
    if (entry.info.isDirectory) continue;
    const WorkName work = ParseWorkName(entry.name);
    if (work.ending == ".PART") withPart.insert(work.base);
    if (work.ending == ".META") withMeta.insert(work.base);
  }
  for (const platform::DirEntry& entry : entries) {
    const WorkName work = ParseWorkName(entry.name);
    if (entry.info.isDirectory || work.ending.empty() || keep.contains(work.base)) continue;
    // A ".part" with its ".meta" was never committed: a later run continues
    // it, and a ".rollback" beside it may be the only old copy (a commit cut
    // off on a volume without second names, whose source is gone since).
    if (withPart.contains(work.base) && withMeta.contains(work.base)) continue;
    try {
      DeleteIfExists(folder + "\\" + entry.name);
    } catch (const std::exception&) {
    }
  }
}

size_t ReadFully(platform::ReadableFile& file, char* buffer, size_t size) {
  size_t total = 0;
  while (total < size) {
    const size_t n = file.Read(buffer + total, size - total);
    if (n == 0) break;
    total += n;
  }
  return total;
}

}  // namespace zeva::EnterpriseBackup
