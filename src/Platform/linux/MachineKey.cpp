/*
 * Loads or makes the machine key file. Locate derives the Windows-style folder and its host paths.
 * TryRead accepts exactly kSize bytes, and TryCreate writes fresh random bytes to a temporary file
 * and hard-links it into place. The constructor reads first. When the file is missing, it refuses
 * to make a key for unsealing, or when FindSealedBlob finds an existing sealed item, since those
 * would never open again; otherwise it creates the folder and races other processes through link.
 * The key bytes are wiped on failure and on destruction.
 */
#include "Platform/linux/MachineKey.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/LinuxFolders.h"
#include "Platform/linux/SystemErrors.h"
#include "Platform/linux/UniqueFd.h"

namespace zeva::platform::linux_impl {
namespace {

constexpr int kBadKeyState = static_cast<int>(0x8009000Bu);  // NTE_BAD_KEY_STATE
constexpr const char* kKeyFolderName = "ZevaBilgisayarYedeklemeMachine";
constexpr const char* kKeyFileName = "machine.key";

struct KeyLocation {
  std::string windowsFolder;
  std::string hostFolder;
  std::string hostFile;
};

KeyLocation Locate() {
  std::string common = LinuxFolders().CommonAppData();
  // The backslash is added only when missing, so "X" and "X\" both give "X\<folder>".
  if (!common.empty() && common.back() != '\\') common += '\\';
  KeyLocation where;
  where.windowsFolder = common + kKeyFolderName;
  where.hostFolder = ToHostPath(where.windowsFolder);
  where.hostFile = where.hostFolder + "/" + kKeyFileName;
  return where;
}

// Where sealed blobs of this machine are kept: a folder below the common
// application data folder and the ending of the blobs' names.
struct SealedPlace {
  const char* folder;
  const char* ending;
};
constexpr SealedPlace kSealedPlaces[] = {
    {"ZevaBilgisayarYedekleme/Secrets", ".bin"},
    {"ZevaBilgisayarYedekleme/HyperVSchedules", ".nascred"},
};

// Strictly longer than the ending, so an entry named just ".bin" does not count.
bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() > ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The failure-mail settings keep their sealed SMTP password inside the file,
// in <PasswordProtected>; an empty element holds nothing sealed.
constexpr const char* kAlertSettingsFile = "ZevaBilgisayarYedekleme/alert-settings.xml";

bool HoldsSealedMailPassword(const std::string& hostFile) {
  // O_NONBLOCK keeps open from waiting when the name is a FIFO; fstat then rejects anything that
  // is not a regular file.
  UniqueFd fd(::open(hostFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info;
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // At most 1 MiB is read; a larger file is searched only in its first 1 MiB.
  std::string text(static_cast<size_t>(std::min<off_t>(info.st_size, 1 << 20)), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  const std::string open = "<PasswordProtected>";
  size_t at = text.find(open);
  // Example: "<PasswordProtected></PasswordProtected>" gives false because '<' follows at once;
  // "<PasswordProtected>AQ" gives true; the tag as the very last bytes gives false.
  return at != std::string::npos && at + open.size() < text.size() &&
         text[at + open.size()] != '<';
}

// The host path of the first sealed blob found, or empty.
std::string FindSealedBlob() {
  const std::string common = ToHostPath(LinuxFolders().CommonAppData());
  const std::string alertSettings = common + "/" + kAlertSettingsFile;
  // The alert settings are checked first, then each folder in kSealedPlaces order; the first match
  // wins.
  if (HoldsSealedMailPassword(alertSettings)) return alertSettings;
  for (const SealedPlace& place : kSealedPlaces) {
    const std::string folder = common + "/" + place.folder;
    std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(folder.c_str()), ::closedir);
    // A missing or unreadable folder is skipped, not an error.
    if (!stream) continue;
    while (const struct dirent* entry = ::readdir(stream.get())) {
      if (EndsWith(entry->d_name, place.ending)) return folder + "/" + entry->d_name;
    }
  }
  return std::string();
}

[[noreturn]] void ThrowKeyMissing(const KeyLocation& where, const std::string& sealedBlob) {
  std::string message = "Makine anahtarı bulunamadı: " + ToWindowsPath(where.hostFile) + ". ";
  if (!sealedBlob.empty()) {
    message += "Bu anahtarla korunmuş kayıtlı bilgiler var (" + ToWindowsPath(sealedBlob) +
               "); yeni anahtar yapılmadı, çünkü onlar bir daha açılamazdı. ";
  } else {
    message += "Bu anahtarla korunmuş bilgiler açılamaz. ";
  }
  message +=
      "Anahtar dosyasını yedekten geri yükleyin ya da kayıtlı ağ hesaplarını silip yeniden "
      "girin.";
  throw ZevaError(message, kBadKeyState);
}

// False when the file does not exist.
bool TryRead(const KeyLocation& where, unsigned char* key) {
  UniqueFd fd(::open(where.hostFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return false;
    ThrowErrno(errno, FileOp::kOther, where.windowsFolder, where.hostFile);
  }
  size_t got = 0;
  unsigned char extra;
  // A file that ends early is refused rather than padded.
  while (got < MachineKey::kSize) {
    ssize_t n = ::read(fd.get(), key + got, MachineKey::kSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno, FileOp::kOther, where.windowsFolder, where.hostFile);
    if (n == 0) ThrowSealRefused();
    got += static_cast<size_t>(n);
  }
  // One more read must hit end of file; an extra byte or a read error also refuses the key, so
  // only a file of exactly 32 bytes is used.
  if (::read(fd.get(), &extra, 1) != 0) ThrowSealRefused();
  return true;
}

void WriteAll(int fd, const unsigned char* data, size_t size, const KeyLocation& where,
              const std::string& host) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno(errno, FileOp::kOther, where.windowsFolder, host);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Writes a new key to a private temporary file and links it to the key's
// name, which fails when another process got there first: a reader never
// sees a key file that is not complete. False when the other key won.
bool TryCreate(const KeyLocation& where, unsigned char* key) {
  unsigned char suffix[8];
  if (RAND_bytes(key, MachineKey::kSize) != 1 || RAND_bytes(suffix, sizeof suffix) != 1)
    ThrowSealRefused();
  // The random hex suffix gives each attempt its own temporary name, and O_EXCL fails rather than
  // reuse an existing file.
  const std::string temp = where.hostFile + "." + ToLowerHex(suffix, sizeof suffix) + ".tmp";
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) ThrowErrno(errno, FileOp::kCreateNew, where.windowsFolder, temp);
  bool linked = false;
  try {
    WriteAll(fd.get(), key, MachineKey::kSize, where, temp);
    // The bytes are flushed before the name can point at them, so a crash never leaves machine.key
    // short.
    if (::fsync(fd.get()) != 0) ThrowErrno(errno, FileOp::kOther, where.windowsFolder, temp);
    if (int err = fd.Close()) ThrowErrno(err, FileOp::kOther, where.windowsFolder, temp);
    // link, unlike rename, fails with EEXIST instead of replacing, so the first key linked stays.
    // The loser returns false and the constructor then reads the winner's key.
    if (::link(temp.c_str(), where.hostFile.c_str()) == 0) {
      linked = true;
    } else if (errno != EEXIST) {
      ThrowErrno(errno, FileOp::kCreateOrMove, where.windowsFolder, where.hostFile);
    }
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  ::unlink(temp.c_str());
  if (linked) {
    UniqueFd folder(::open(where.hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Flushing the folder makes the new name durable; failure to open or flush it is ignored.
    if (folder.valid()) ::fsync(folder.get());
  }
  return linked;
}

}  // namespace

void ThrowSealRefused() {
  throw ZevaError("Anahtar belirtilen durumda kullanılmak için geçerli değil.", kBadKeyState);
}

MachineKey::MachineKey(Use use) {
  try {
    const KeyLocation where = Locate();
    if (TryRead(where, bytes_)) return;
    // A blob exists whenever one is being opened; a new key would open
    // none of the blobs made under the lost one.
    if (use == Use::kUnseal) ThrowKeyMissing(where, std::string());
    if (const std::string blob = FindSealedBlob(); !blob.empty()) ThrowKeyMissing(where, blob);
    // The folder is made 0700; one that already exists is accepted as it is.
    if (::mkdir(where.hostFolder.c_str(), 0700) != 0 && errno != EEXIST)
      ThrowErrno(errno, FileOp::kCreateOrMove, where.windowsFolder, where.hostFolder);
    if (TryCreate(where, bytes_)) return;
    // Having lost the race, it reads the winning key; if that file is gone again, the seal is
    // refused.
    if (!TryRead(where, bytes_)) ThrowSealRefused();
  } catch (...) {
    // Partly read or generated key bytes are wiped before the error leaves.
    OPENSSL_cleanse(bytes_, kSize);
    throw;
  }
}

MachineKey::~MachineKey() { OPENSSL_cleanse(bytes_, kSize); }

}  // namespace zeva::platform::linux_impl
