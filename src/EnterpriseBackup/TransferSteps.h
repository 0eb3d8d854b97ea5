#pragma once

// The pieces CopyOne is built from, shared by its source files and open to
// tests. Paths are in extended form.

#include <cstdint>
#include <memory>
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "Common/Error.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "LiveProgress/LiveProgress.h"
#include "Models/Models.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {

class Sha256Stream;

inline constexpr const char* kSourceChangedMessage =
    "Kaynak dosya kopyalama sırasında değişti. Doğrulama için yeniden denenecek.";
inline constexpr const char* kPartLengthMessage = "Kısmi dosyanın uzunluğu beklenenden farklı.";
inline constexpr const char* kDigestMismatchMessage =
    "SHA-256 DOĞRULAMA HATASI: Kaynak ve hedef geçici dosyası eşleşmiyor.";
inline constexpr const char* kNoFreeSpaceMessage =
    "Hedefte yeterli boş alan yok (güvenlik payı: 16 MB).";
inline constexpr const char* kLinkMessagePrefix =
    "Bağlantı / junction / reparse-point güvenlik nedeniyle atlandı: ";

inline constexpr const char* kSourceVanishedMessage =
    "Kaynak dosya tarandıktan sonra silinmiş veya taşınmış; yeniden denenmedi.";

inline constexpr int kMinAttempts = 1;
inline constexpr int kMaxAttempts = 12;
inline constexpr int kMaxBandwidthPauseMs = 1000;

// A check of the transfer itself failed (changed source, wrong length, digest
// mismatch). It carries no platform code, yet the attempt is repeated: the
// next attempt may find the source settled or the work file repaired.
class TransferCheckFailed : public ZevaError {
 public:
  explicit TransferCheckFailed(const std::string& message) : ZevaError(message) {}
};

// The source file is gone since the scan listed it (deleted, moved, its
// folder renamed). No later attempt of this run can find it, so the file
// fails at once, without the waits.
class SourceVanished : public ZevaError {
 public:
  SourceVanished() : ZevaError(kSourceVanishedMessage, winerr::kFileNotFound) {}
};
// Whether `error` says a file or folder does not exist and `src` is indeed
// gone: whichever step noticed it, the source has vanished.
bool SourceIsGone(const std::exception& error, const std::string& src);

// Whether a failed attempt is tried again: platform errors (I/O, access
// denied, every error carrying a Windows code) and failed transfer checks,
// but never a vanished source.
bool IsRetriable(const std::exception& error);

// The two 1 MiB buffers a file's transfer works with (copying uses the first,
// comparing both), allocated once per file.
struct TransferBuffers {
  TransferBuffers();
  std::unique_ptr<char[]> first;
  std::unique_ptr<char[]> second;
};

struct WorkFiles {
  std::string part;
  std::string meta;
  std::string rollback;
};
WorkFiles WorkFilesOf(const BackupJob& job, const std::string& dest);

// "<size>:<last-write ticks>:<sha256 of the upper-cased extended source path>".
std::string SourceSignature(const platform::FileInfo& before, const std::string& src);
// Writes the signature into a new ".meta" (one that exists fails), UTF-8
// with byte-order mark, no line end.
void WriteSignature(const std::string& meta, const std::string& signature);
// The stored signature without byte-order mark and surrounding white space.
std::string ReadSignature(const std::string& meta);

// Deletes the file; a file that is not there is no failure.
void DeleteIfExists(const std::string& path);

// Reads up to `size` bytes, repeating short reads; fewer only at the end of the file.
size_t ReadFully(platform::ReadableFile& file, char* buffer, size_t size);

// PrefixMatches that also feeds the compared source bytes to `sourceDigest`
// (when given), so that a resumed transfer needs no second read of its prefix.
bool PrefixMatches(const std::string& src, const std::string& part, int64_t size,
                   const StopTest& stop, TransferBuffers& buffers, Sha256Stream* sourceDigest);

// Whether the transfer of a file keeps a ".meta" beside its ".part", so that
// a later attempt may continue it: with resuming on, for files longer than
// one buffer (a shorter one goes out in one write; starting it over costs
// what continuing would).
bool KeepsSignature(const BackupJob& job, const platform::FileInfo& before);

// Brings the ".part" of `dest` to a complete, verified copy of `src`, in the
// job's work folder (which must exist). `workAbsent`: neither ".part" nor
// ".meta" can be there (nothing to look at first). Returns the verified
// digest of the ".part" (64 uppercase hex digits), or empty text when
// VerifyAfterCopy is off.
std::string BuildPartial(const BackupJob& job, const std::string& src, const std::string& dest,
                         const platform::FileInfo& before, const StopTest& stop,
                         ByteProgress& bytes, BandwidthPacer& pacer, TransferBuffers& buffers,
                         bool workAbsent = false);

// What a commit did with the copy it replaced.
enum class OldCopy {
  kNone,          // the destination name was free
  kVersionKept,   // moved into the version folder
  kRollbackLeft,  // left as ".rollback" (versions off)
};

// Moves the ".part" in and keeps the old copy (version folder or ".rollback").
// Where the volume gives files second names the old copy is linked to its
// new name first and the ".part" renamed over the destination, so the
// destination name always holds the old or the new copy; elsewhere the old
// copy is renamed away first. On failure the old copy is put back when the
// destination name is free, and the commit's error is thrown.
OldCopy Commit(const BackupJob& job, const std::string& dest, const WorkFiles& work);

}  // namespace zeva::EnterpriseBackup
