// The public snapshot file. Readers (the tray agent of every user) may have
// it open at any time, so it is never written in place: a new temp file in
// the same folder is swapped in by one replace or rename.

#include "Common/Text.h"
#include "Platform/Platform.h"
#include "TrayPublicStatus/TrayPublicStatus.h"

namespace zeva::TrayPublicStatus {
namespace {

platform::FileSystem& Files() { return platform::Env::Current().Files(); }

// The previous snapshot for its history. A damaged or unreadable file only
// restarts the history; an access error would hide a misconfigured folder
// and is raised.
std::optional<TrayPublicSnapshot> ReadPrevious() {
  try {
    return Read();
  } catch (const ZevaError& error) {
    if (error.code() == winerr::kAccessDenied) throw;
    return std::nullopt;
  }
}

// Deletes the temp file on every way out of Publish; a file left behind
// only costs space, so a failure to delete it is ignored.
class TempFileRemover {
 public:
  explicit TempFileRemover(std::string path) : path_(std::move(path)) {}
  ~TempFileRemover() {
    try {
      if (Files().Exists(path_)) Files().Delete(path_);
    } catch (...) {
    }
  }
  TempFileRemover(const TempFileRemover&) = delete;
  TempFileRemover& operator=(const TempFileRemover&) = delete;

 private:
  std::string path_;
};

void WriteNewFile(const std::string& path, const std::string& content) {
  std::unique_ptr<platform::WritableFile> file = Files().CreateNew(path);
  file->Write(content);
  file->Flush();
  file->Close();
}

}  // namespace

std::string Folder() {
  return platform::Env::Current().Dirs().CommonAppData() + "\\ZevaBilgisayarYedeklemeTrayStatusV2";
}

std::string FilePath() { return Folder() + "\\status.xml"; }

void Publish(const StatusList& statuses) {
  const std::string folder = Folder();
  const std::string target = FilePath();
  Files().CreateDirectories(folder);
  // Every local user's tray reads it, whatever umask the writer runs under
  // (the service's unit sets 0077).
  Files().ShareForReading(folder);

  std::optional<TrayPublicSnapshot> snapshot = BuildSnapshot(&statuses, ReadPrevious());
  if (!snapshot) return;

  const std::string temp = folder + "\\status-" + NewGuid() + ".tmp";
  TempFileRemover remover(temp);
  WriteNewFile(temp, Format(*snapshot));
  if (Files().Exists(target)) {
    Files().Replace(target, temp, std::string());
  } else {
    Files().Rename(temp, target);
  }
  // After the swap: Replace hands on the old file's mode, which a snapshot
  // written under a strict umask by an earlier version kept to root.
  Files().ShareForReading(target);
}

std::optional<TrayPublicSnapshot> Read() {
  std::string content;
  try {
    content = Files().ReadAll(FilePath());
  } catch (const ZevaError& error) {
    if (error.code() == winerr::kFileNotFound || error.code() == winerr::kPathNotFound)
      return std::nullopt;
    throw;
  }
  return Parse(content);
}

}  // namespace zeva::TrayPublicStatus
