/*
 * Copies a folder tree file by file with retries and reports the outcome as bit flags: 1 when
 * something was copied, 8 when an item still failed after its retries, and 16 when the source
 * folder is unusable. Copier walks the source recursively, skipping links and files whose size and
 * write time already match. It wraps each folder step and each file copy in Attempt. Transfer
 * creates the target and throws once the code reaches 8, leaving content checks to the
 * verification that callers run afterwards.
 */
#include "HyperVBackup/TreeCopy.h"

#include <vector>

#include "Common/Error.h"
#include "Common/FileOps.h"
#include "HyperVBackup/HyperVPaths.h"
#include "Platform/Platform.h"

namespace zeva::hyperv {
namespace {

using platform::Env;

constexpr int kCopied = 1;
constexpr int kFailed = 8;
constexpr int kFatal = 16;

void CopyFile(const std::string& from, const std::string& to, const platform::FileInfo& source) {
  auto& files = Env::Current().Files();
  auto existing = files.Stat(to);
  std::unique_ptr<platform::WritableFile> out;
  int64_t offset = 0;
  // A shorter copy left by an interrupted transfer continues at its end; the
  // verification that follows every transfer hashes the whole result.
  if (existing.exists && !existing.isDirectory && existing.size < source.size &&
      existing.lastWriteUtc != source.lastWriteUtc) {
    out = files.OpenAppend(to);
    offset = existing.size;
  } else {
    // In every other case an existing file is deleted and copied anew, including one of equal size
    // with a different time.
    if (existing.exists) files.Delete(to);
    out = files.CreateNew(to);
  }
  auto in = files.OpenRead(from);
  // The source is read from the offset where the partial copy ends, so the appended bytes line up.
  if (offset > 0) in->Seek(offset);
  std::vector<char> buffer(FileOps::kBufferSize);
  for (;;) {
    size_t n = in->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    out->Write(buffer.data(), n);
  }
  out->Flush();
  out->Close();
  // Copying the source's write time lets the next pass's size-and-time check skip this file.
  files.SetLastWriteTime(to, source.lastWriteUtc);
}

class Copier {
 public:
  Copier(Output& out, const TreeCopyOptions& options) : out_(out), options_(options) {}

  int result() const { return result_; }

  void Folder(const std::string& from, const std::string& to) {
    auto& files = Env::Current().Files();
    std::vector<platform::DirEntry> entries;
    // If the folder cannot be created or listed after all retries, its whole subtree is skipped,
    // and Attempt has already set the failure flag.
    if (!Attempt(to, [&] {
          files.CreateDirectories(to);
          entries = files.List(from);
        }))
      return;
    for (const auto& entry : entries) {
      if (entry.info.isLink) continue;
      std::string source = Join(from, entry.name), target = Join(to, entry.name);
      if (entry.info.isDirectory) {
        Folder(source, target);
        continue;
      }
      auto existing = files.Stat(target);
      // A file whose size and write time both match is skipped without being read; a mismatch in
      // either one copies it.
      if (existing.exists && !existing.isDirectory && existing.size == entry.info.size &&
          existing.lastWriteUtc == entry.info.lastWriteUtc)
        continue;
      // kCopied is OR-ed in, so the result only shows that at least one copy happened.
      if (Attempt(source, [&] { CopyFile(source, target, entry.info); })) result_ |= kCopied;
    }
    // The folder's own time after its content, which changed it.
    try {
      // A failure to set the folder's time is ignored and leaves the result unchanged.
      files.SetLastWriteTime(to, files.Stat(from).lastWriteUtc);
    } catch (const ZevaError&) {
    }
  }

 private:
  template <typename F>
  bool Attempt(const std::string& path, F&& action) {
    // attempt counts from 0, so retries of 2 means three tries in all; each failure prints a
    // timestamped line and the message.
    for (int attempt = 0;; ++attempt) {
      try {
        action();
        return true;
      } catch (const ZevaError& e) {
        out_.Error(FormatDateTime(Env::Current().Zone().ToLocal(Env::Current().Time().UtcNow())) +
                   " HATA " + std::to_string(e.code()) + " Kopyalanıyor: " + path);
        out_.Error(e.what());
        if (attempt >= options_.retries) {
          result_ |= kFailed;
          return false;
        }
        // The wait is printed in whole seconds, so 1500 ms shows as 1.
        out_.Error(std::to_string(options_.waitMs / 1000) + " saniye bekleniyor... Yeniden deneniyor...");
        Env::Current().Time().SleepMs(options_.waitMs);
      }
    }
  }

  Output& out_;
  TreeCopyOptions options_;
  int result_ = 0;
};

}  // namespace

int CopyTree(const std::string& from, const std::string& to, Output& out, const TreeCopyOptions& options) {
  auto source = Env::Current().Files().Stat(from);
  // A missing, non-folder or linked source returns 16 without the target being walked.
  if (!source.exists || !source.isDirectory || source.isLink) {
    out.Error("HATA: Kaynak klasör okunamıyor: " + from);
    return kFatal;
  }
  Copier copier(out, options);
  copier.Folder(from, to);
  return copier.result();
}

void Transfer(const std::string& from, const std::string& to, Output& out, const TreeCopyOptions& options) {
  Env::Current().Files().CreateDirectories(to);
  int code = CopyTree(from, to, out, options);
  // Codes of 8 and above stand for an item failure or an unusable source; 0 (nothing copied) and 1
  // pass.
  if (code >= 8) throw ZevaError("Robocopy aktarım hatası (kod " + std::to_string(code) + ").");
}

}  // namespace zeva::hyperv
