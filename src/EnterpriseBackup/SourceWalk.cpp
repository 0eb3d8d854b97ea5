/*
 * Walks a backup job's source depth-first with an explicit stack of folders, handing each regular
 * file with a plain name to the deliver sink. A source that is a single file is delivered alone,
 * and a missing root throws. Each folder is listed once: its files go out first, then its
 * subfolders are pushed. Bad names and special files go to the refuse sink when it is set;
 * otherwise they are logged and counted in result.Errors, like links and listing failures. A stop
 * is checked before each folder and each file.
 */
#include "EnterpriseBackup/SourceWalk.h"

#include <vector>

#include "Common/Error.h"
#include "LongPaths/LongPaths.h"
#include "Models/Log.h"

namespace zeva::EnterpriseBackup {
namespace {

using platform::DirEntry;
using platform::FileInfo;

// Joins with exactly one backslash: "C:\" and "a" give "C:\a", while "C:\x" and "a" give "C:\x\a".
std::string ChildPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('\\') ? folder + name : folder + "\\" + name;
}

// What Windows answers when asked for the attributes of the source root:
// an error or a missing entry both read as "not there".
FileInfo StatOrMissing(platform::FileSystem& files, const std::string& path) {
  try {
    return files.Stat(path);
  } catch (const ZevaError&) {
    return FileInfo{};
  }
}

class Walk {
 public:
  Walk(const BackupJob& job, const StopTest& stop, BackupResult& result, const FileSink& deliver,
       const RefusalSink& refuse)
      : job_(job),
        stop_(stop),
        result_(result),
        deliver_(deliver),
        refuse_(refuse),
        files_(platform::Env::Current().Files()) {}

  void Run() {
    const std::string root = LongPaths::Io(job_.SourcePath);
    const FileInfo rootInfo = StatOrMissing(files_, root);
    // A root that is a file skips the walk: a link or special file fails the whole run, and
    // anything else is delivered as the only file.
    if (rootInfo.exists && !rootInfo.isDirectory) {
      if (rootInfo.isLink) throw ZevaError(LinkMessage(root));
      if (rootInfo.isSpecial) throw ZevaError(std::string(kSpecialFileMessage) + " " + root);
      deliver_(root, rootInfo);
      return;
    }
    // Reached both when the root is absent and when the stat itself failed.
    if (!rootInfo.exists)
      throw ZevaError("Kaynak yok veya SMB yetkisi eksik: " + job_.SourcePath.value_or(""));

    // The stack is last-in first-out, so subfolders pushed in listing order are visited
    // last-first, and each is visited after its parent's files were delivered.
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
      std::string folder = std::move(stack.back());
      stack.pop_back();
      ThrowIfStopped(stop_);
      VisitFolder(folder, stack);
    }
  }

 private:
  void VisitFolder(const std::string& folder, std::vector<std::string>& stack) {
    // A folder that vanished, cannot be stat'ed or is a link counts as one error and is skipped
    // together with everything under it.
    if (!FolderIsWalkable(folder)) return;
    // One listing serves both passes. When it fails, the files and the
    // subfolders are each counted as unlisted, as two separate listings
    // of a denied folder would be.
    std::vector<DirEntry> entries;
    try {
      entries = files_.List(folder);
    } catch (const ZevaError& e) {
      CountError("DOSYA LİSTELEME HATASI: ", folder, e.what());
      CountError("ALT KLASÖR LİSTELEME HATASI: ", folder, e.what());
      return;
    }
    for (const DirEntry& entry : entries) {
      if (entry.info.isDirectory) continue;
      ThrowIfStopped(stop_);
      const std::string file = ChildPath(folder, entry.name);
      if (!LongPaths::IsPlainName(entry.name))
        Refuse(file, kInvalidFileNameMessage);
      else if (entry.info.isLink)
        CountError("DOSYA BAĞLANTI HATASI: ", file, LinkMessage(file));
      else if (entry.info.isSpecial)
        Refuse(file, kSpecialFileMessage);
      else
        deliver_(file, entry.info);
    }
    // A subfolder with a bad name is refused once and never pushed, so nothing under it is walked.
    for (const DirEntry& entry : entries) {
      if (!entry.info.isDirectory) continue;
      const std::string subfolder = ChildPath(folder, entry.name);
      if (LongPaths::IsPlainName(entry.name))
        stack.push_back(subfolder);
      else
        Refuse(subfolder, kInvalidFolderNameMessage);
    }
  }

  // Without a refuse sink, a refusal is just one more counted and logged walk error.
  void Refuse(const std::string& path, const char* message) {
    if (refuse_)
      refuse_(path, message);
    else
      CountError("YEDEKLENMEYEN: ", path, message);
  }

  bool FolderIsWalkable(const std::string& folder) {
    try {
      const FileInfo info = files_.Stat(folder);
      // A folder gone between its parent's listing and its visit is turned into a path-not-found
      // error and counted like a failed stat.
      if (!info.exists) ThrowSystemError(winerr::kPathNotFound, folder);
      if (!info.isLink) return true;
      CountError("KLASÖR BAĞLANTI HATASI: ", folder, LinkMessage(folder));
    } catch (const ZevaError& e) {
      CountError("KLASÖR BAĞLANTI HATASI: ", folder, e.what());
    }
    return false;
  }

  // Every walk error adds one to result.Errors and writes one log line in the form prefix, path, "
  // | ", message.
  void CountError(const char* prefix, const std::string& path, const std::string& message) {
    ++result_.Errors;
    Log::Write(job_.Id, prefix + path + " | " + message);
  }

  const BackupJob& job_;
  const StopTest& stop_;
  BackupResult& result_;
  const FileSink& deliver_;
  const RefusalSink& refuse_;
  platform::FileSystem& files_;
};

}  // namespace

const char* const kInvalidFileNameMessage =
    "Ad Windows'ta geçersiz (ters eğik çizgi içeriyor ya da sürücü veya üst klasör gibi "
    "okunuyor); dosya yedeklenmedi.";
const char* const kInvalidFolderNameMessage =
    "Ad Windows'ta geçersiz (ters eğik çizgi içeriyor ya da sürücü veya üst klasör gibi "
    "okunuyor); klasör ve içindekiler yedeklenmedi.";
const char* const kSpecialFileMessage =
    "Normal dosya değil (FIFO, soket veya aygıt); okunmadı, yedeklenmedi.";

std::string LinkMessage(const std::string& path) {
  return "Bağlantı / junction / reparse-point güvenlik nedeniyle atlandı: " + path;
}

// The temporary Walk holds references to the arguments and lives only for this call.
void WalkSource(const BackupJob& readJob, const StopTest& stop, BackupResult& result,
                const FileSink& deliver, const RefusalSink& refuse) {
  Walk(readJob, stop, result, deliver, refuse).Run();
}

}  // namespace zeva::EnterpriseBackup
