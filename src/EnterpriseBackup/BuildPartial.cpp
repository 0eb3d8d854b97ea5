#include <algorithm>
#include <memory>
#include <string>

#include "Common/FileOps.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/Sha256Stream.h"
#include "EnterpriseBackup/TransferSteps.h"

namespace zeva::EnterpriseBackup {
namespace {

// Where the ".part" continues: its length when it is a proven prefix of this
// very source, else 0 with both work files gone. The compared source bytes
// go into `sourceDigest` (restarted when the prefix is discarded).
int64_t DecideStart(const BackupJob& job, const std::string& src, const WorkFiles& work,
                    const std::string& signature, const platform::FileInfo& before,
                    const StopTest& stop, TransferBuffers& buffers,
                    std::unique_ptr<Sha256Stream>& sourceDigest, bool workAbsent) {
  if (workAbsent) return 0;
  auto& files = platform::Env::Current().Files();
  const platform::FileInfo part = files.Stat(work.part);
  const bool metaExists = files.Exists(work.meta);
  // An empty ".part" (cut off before its first byte) has nothing to continue:
  // it is made anew like a missing one, never opened for appending.
  if (job.ResumeInterruptedTransfers && part.exists && metaExists && part.size > 0) {
    if (part.size <= before.size && ReadSignature(work.meta) == signature &&
        PrefixMatches(src, work.part, part.size, stop, buffers, sourceDigest.get()))
      return part.size;
    if (sourceDigest) sourceDigest = std::make_unique<Sha256Stream>();
  }
  if (part.exists) DeleteIfExists(work.part);
  if (metaExists) DeleteIfExists(work.meta);
  return 0;
}

// The digest of everything `file` gives until its end, and its length.
std::string DigestToEnd(platform::ReadableFile& file, const StopTest& stop,
                        TransferBuffers& buffers, int64_t& length) {
  Sha256Stream digest;
  length = 0;
  for (;;) {
    ThrowIfStopped(stop);
    const size_t n = ReadFully(file, buffers.first.get(), FileOps::kBufferSize);
    digest.Update(buffers.first.get(), n);
    length += static_cast<int64_t>(n);
    if (n < FileOps::kBufferSize) break;  // ReadFully stops short only at the end
  }
  return digest.FinishUpper();
}

void DiscardWorkFiles(const WorkFiles& work) {
  DeleteIfExists(work.part);
  DeleteIfExists(work.meta);
}

}  // namespace

bool KeepsSignature(const BackupJob& job, const platform::FileInfo& before) {
  return job.ResumeInterruptedTransfers && before.size > static_cast<int64_t>(FileOps::kBufferSize);
}

// The source digest is taken from the bytes that went into the ".part" (the
// prefix compared on resume, then every chunk copied) instead of a second
// read of the source. The re-check of size and last-write time after the copy
// ties those bytes to the source as it is; the ".part" itself is read back
// from the disk or the server (never from what this process wrote), so the
// comparison still proves what was stored, its length included.
std::string BuildPartial(const BackupJob& job, const std::string& src, const std::string& dest,
                         const platform::FileInfo& before, const StopTest& stop,
                         ByteProgress& bytes, BandwidthPacer& pacer, TransferBuffers& buffers,
                         bool workAbsent) {
  auto& env = platform::Env::Current();
  auto& files = env.Files();
  const WorkFiles work = WorkFilesOf(job, dest);
  const std::string signature = SourceSignature(before, src);

  std::unique_ptr<Sha256Stream> sourceDigest;
  if (job.VerifyAfterCopy) sourceDigest = std::make_unique<Sha256Stream>();
  const int64_t start =
      DecideStart(job, src, work, signature, before, stop, buffers, sourceDigest, workAbsent);
  if (start == 0 && KeepsSignature(job, before)) WriteSignature(work.meta, signature);

  // A new ".part" that is verified is read back through its own handle
  // (on a share that spares a second open and close); a continued one is
  // opened again for the reading.
  std::unique_ptr<platform::ReadBackFile> fresh;
  {
    auto source = files.OpenRead(src);
    std::unique_ptr<platform::WritableFile> other;
    platform::WritableFile* part = nullptr;
    if (start > 0) {
      other = files.OpenAppend(work.part);
      source->Seek(start);
    } else if (sourceDigest) {
      fresh = files.CreateNewToReadBack(work.part);
      part = fresh.get();
    } else {
      other = files.CreateNew(work.part);
    }
    if (part == nullptr) part = other.get();

    int64_t written = 0;
    for (;;) {
      const Ticks chunkStartedUtc = job.BandwidthLimitKBs > 0 ? env.Time().UtcNow() : kMinTime;
      const size_t n = ReadFully(*source, buffers.first.get(), FileOps::kBufferSize);
      if (n == 0) break;
      ThrowIfStopped(stop);
      part->Write(buffers.first.get(), n);
      if (sourceDigest) sourceDigest->Update(buffers.first.get(), n);
      written += static_cast<int64_t>(n);
      bytes.Bytes(start + written, before.size);
      pacer.Pace(static_cast<int64_t>(n), chunkStartedUtc, stop);
      if (n < FileOps::kBufferSize) break;  // ReadFully stops short only at the end
    }
    part->Flush();
    if (!fresh) part->Close();
  }

  const platform::FileInfo after = files.Stat(src);
  if (!after.exists) throw SourceVanished();
  if (after.size != before.size || after.lastWriteUtc != before.lastWriteUtc) {
    fresh.reset();
    DiscardWorkFiles(work);
    throw TransferCheckFailed(kSourceChangedMessage);
  }
  std::string verified;
  if (sourceDigest) {
    int64_t length = 0;
    if (fresh) {
      verified = DigestToEnd(fresh->ReadBack(), stop, buffers, length);
    } else {
      verified = DigestToEnd(*files.OpenRead(work.part), stop, buffers, length);
    }
    if (length != before.size) throw TransferCheckFailed(kPartLengthMessage);
    if (verified != sourceDigest->FinishUpper()) {
      fresh.reset();
      DiscardWorkFiles(work);
      throw TransferCheckFailed(kDigestMismatchMessage);
    }
  } else if (files.Stat(work.part).size != before.size) {
    throw TransferCheckFailed(kPartLengthMessage);
  }

  if (fresh) {
    fresh->CloseWithLastWriteTime(before.lastWriteUtc);
  } else {
    files.SetLastWriteTime(work.part, before.lastWriteUtc);
  }
  if (job.PreserveNtfsAcl) files.CopyAccessList(src, work.part);
  return verified;
}

}  // namespace zeva::EnterpriseBackup
