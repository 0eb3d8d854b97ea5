// ZIP reading through libzip. libzip checks each entry's CRC-32 (and its
// size) when a read reaches the entry's end; its errors get a Turkish text
// here, with libzip's own text where there is no better one.

#include "Platform/linux/setup/LibzipArchive.h"

#include <sys/stat.h>
#include <zip.h>

#include "Common/Error.h"

namespace zeva::platform::linux_impl {
namespace {

// Maps libzip error codes to Turkish texts, giving some pairs of codes one shared text. Any other
// code falls back to libzip's own text from zip_error_strerror.
std::string ReasonText(zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC: return "CRC-32 denetimi tutmadı";
    case ZIP_ER_NOZIP: return "ZIP arşivi değil";
    case ZIP_ER_INCONS: return "arşiv tutarsız";
    case ZIP_ER_COMPNOTSUPP: return "desteklenmeyen sıkıştırma yöntemi";
    case ZIP_ER_ZLIB: return "sıkıştırılmış veri bozuk";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD: return "şifreli arşiv desteklenmiyor";
    case ZIP_ER_READ:
    case ZIP_ER_EOF: return "arşiv okunamadı";
    default: return zip_error_strerror(error);
  }
}

// Owns one open entry handle and closes it with zip_fclose when the reader is destroyed.
class LibzipEntry : public ZipEntryReader {
 public:
  LibzipEntry(zip_file_t* file, std::string name) : file_(file), name_(std::move(name)) {}
  ~LibzipEntry() override { zip_fclose(file_); }
  // zip_fread returns the bytes read, and 0 at the entry's end. A negative result, including a
  // CRC-32 or size mismatch found at the end, becomes a ZevaError naming the entry.
  size_t Read(void* buffer, size_t size) override {
    zip_int64_t n = zip_fread(file_, buffer, size);
    if (n < 0) {
      throw ZevaError("Arşivdeki dosya açılamadı: " + name_ + ": " +
                      ReasonText(zip_file_get_error(file_)));
    }
    return static_cast<size_t>(n);
  }

 private:
  zip_file_t* file_;
  std::string name_;
};

class LibzipArchive : public ZipArchive {
 public:
  explicit LibzipArchive(zip_t* archive) : archive_(archive) {}
  ~LibzipArchive() override { Close(); }

  // A negative count, which libzip uses for an error, is reported as zero entries rather than
  // thrown.
  size_t EntryCount() override {
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    return n < 0 ? 0 : static_cast<size_t>(n);
  }

  Entry EntryAt(size_t index) override {
    Entry entry;
    const char* name = zip_get_name(archive_, index, 0);
    if (name == nullptr) Fail("Arşivdeki dosya adı okunamadı");
    entry.name = name;
    // A trailing '/' marks a folder. The attribute checks below can only add the folder flag,
    // never clear it.
    entry.isDirectory = !entry.name.empty() && entry.name.back() == '/';
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // When the external attributes cannot be read, only the name decides the entry's kind.
    if (zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes) == 0) {
      if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X) {
        // For Unix and macOS, the high 16 bits hold st_mode. For example, attributes 0x81ED0000
        // give mode 0100755: a regular file whose owner may execute it.
        mode_t mode = static_cast<mode_t>(attributes >> 16);
        if (S_ISDIR(mode)) entry.isDirectory = true;
        entry.ownerExecutable = S_ISREG(mode) && (mode & S_IXUSR) != 0;
      } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS ||
                 opsys == ZIP_OPSYS_VFAT) {
        constexpr zip_uint32_t kMsDosDirectory = 0x10;
        if ((attributes & kMsDosDirectory) != 0) entry.isDirectory = true;
      }
    }
    return entry;
  }

  // The name is fetched only for messages, and a null name becomes an empty text. The error comes
  // from the archive because no file handle exists when opening fails.
  std::unique_ptr<ZipEntryReader> OpenEntry(size_t index) override {
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    const char* name = zip_get_name(archive_, index, 0);
    std::string shown = name != nullptr ? name : "";
    if (file == nullptr) {
      throw ZevaError("Arşivdeki dosya açılamadı: " + shown + ": " +
                      ReasonText(zip_get_error(archive_)));
    }
    return std::make_unique<LibzipEntry>(file, shown);
  }

  // Can be called more than once, because the handle is cleared. zip_discard writes nothing back,
  // and the destructor calls this again harmlessly.
  void Close() override {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = nullptr;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw ZevaError(what + ": " + ReasonText(zip_get_error(archive_)));
  }

  zip_t* archive_;
};

}  // namespace

// zip_open reports failure as an int code. A temporary zip_error_t built from that code reuses
// ReasonText and is freed before the throw.
std::unique_ptr<ZipArchive> OpenLibzipArchive(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = "ZIP arşivi açılamadı: " + ReasonText(&error);
    zip_error_fini(&error);
    throw ZevaError(text);
  }
  return std::make_unique<LibzipArchive>(archive);
}

}  // namespace zeva::platform::linux_impl
