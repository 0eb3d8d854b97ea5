/*
 * Decides whether a target copy needs refreshing, and whether a partial work file still matches
 * its source. FileChanged compares sizes and last-write times within a tolerance. PrefixMatches
 * reads both files chunk by chunk and compares the bytes, and it can feed the source bytes into a
 * digest so a resumed transfer keeps hashing from there.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "Common/FileOps.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/Sha256Stream.h"
#include "EnterpriseBackup/TransferSteps.h"

namespace zeva::EnterpriseBackup {

bool FileChanged(const platform::FileInfo& source, const platform::FileInfo& dest) {
  if (!IsExistingFile(dest)) return true;
  if (source.size != dest.size) return true;
  // The absolute difference is used. Copies 2 s apart count as unchanged, because the test below
  // is strict.
  const Ticks difference = source.lastWriteUtc > dest.lastWriteUtc
                               ? source.lastWriteUtc - dest.lastWriteUtc
                               : dest.lastWriteUtc - source.lastWriteUtc;
  return difference > kTimeTolerance;
}

bool FileChanged(const std::string& source, const std::string& dest) {
  auto& files = platform::Env::Current().Files();
  const platform::FileInfo destInfo = files.Stat(dest);
  // The source is not read at all when the copy is missing.
  if (!IsExistingFile(destInfo)) return true;
  return FileChanged(files.Stat(source), destInfo);
}

std::string FileHash(const std::string& path) { return FileOps::Sha256File(path); }

bool PrefixMatches(const std::string& src, const std::string& part, int64_t size,
                   const StopTest& stop, TransferBuffers& buffers, Sha256Stream* sourceDigest) {
  // Zero or negative sizes have nothing to compare, so they match.
  if (size <= 0) return true;
  auto& files = platform::Env::Current().Files();
  auto source = files.OpenRead(src);
  auto partial = files.OpenRead(part);
  int64_t remaining = size;
  while (remaining > 0) {
    ThrowIfStopped(stop);
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(FileOps::kBufferSize)));
    // A short read on either side means that file is shorter than `size`, so the prefix does not
    // match.
    if (ReadFully(*source, buffers.first.get(), wanted) != wanted) return false;
    if (ReadFully(*partial, buffers.second.get(), wanted) != wanted) return false;
    if (std::memcmp(buffers.first.get(), buffers.second.get(), wanted) != 0) return false;
    // The digest is fed only after the bytes matched. On true it holds exactly the first `size`
    // bytes of the source.
    if (sourceDigest) sourceDigest->Update(buffers.first.get(), wanted);
    remaining -= static_cast<int64_t>(wanted);
  }
  return true;
}

bool PrefixMatches(const std::string& src, const std::string& part, int64_t size,
                   const StopTest& stop) {
  // Each call gets its own buffers.
  TransferBuffers buffers;
  return PrefixMatches(src, part, size, stop, buffers, nullptr);
}

}  // namespace zeva::EnterpriseBackup
