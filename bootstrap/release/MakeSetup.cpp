// MakeSetup BOOTSTRAPPER STAGING OUTPUT
//
// Makes the Setup program of a release: every regular file below STAGING
// goes into a ZIP archive (files only, no folder entries, deflate, names
// relative to STAGING with "/" separators, the Unix mode kept so programs
// stay executable), and OUTPUT is BOOTSTRAPPER followed by the archive and
// its trailer. A release-time tool: it runs where the release is made.

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bootstrap/Payload.h"

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& text) {
  std::cerr << "MakeSetup: " << text << "\n";
  return 1;
}

// Reads the file as binary; reaching the end is not an error, so only a failed open or a bad
// stream gives false.
bool ReadWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("kullanım: MakeSetup BOOTSTRAPPER STAGING OUTPUT");
  const fs::path bootstrapper = argv[1];
  const fs::path staging = argv[2];
  const fs::path output = argv[3];
  // The archive is built beside the output under a derived name; e.g. "out/Setup" uses
  // "out/Setup.zip.tmp".
  const fs::path archivePath = output.string() + ".zip.tmp";

  std::vector<fs::path> files;
  std::error_code ec;
  // The loop stops at the first error, which is reported after it; a link is refused rather than
  // followed or stored.
  for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_symlink()) return Fail("bağlantı arşive alınmaz: " + it->path().string());
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (ec) return Fail(staging.string() + ": " + ec.message());
  // Sorting gives a fixed entry order whatever order the directory listing returns.
  std::sort(files.begin(), files.end());

  // ZIP_EXCL makes zip_open fail on an existing file, so a leftover from an earlier run is removed
  // first.
  fs::remove(archivePath, ec);
  int code = 0;
  zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (archive == nullptr) return Fail("arşiv oluşturulamadı: " + archivePath.string());
  for (const fs::path& file : files) {
    const std::string name = fs::relative(file, staging).generic_string();
    // Start 0 and length -1 take the whole file. On a failed add the source still belongs to the
    // caller and is freed; on success the archive owns it.
    zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
    zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      if (source != nullptr) zip_source_free(source);
      std::string text = zip_strerror(archive);
      zip_discard(archive);
      return Fail(name + ": " + text);
    }
    // The upper 16 bits of the external attributes hold the Unix file type and mode; e.g. a 0755
    // program stores 0100755 there.
    const auto mode = static_cast<zip_uint32_t>(fs::status(file).permissions() & fs::perms::mask);
    constexpr zip_uint32_t kRegularFile = 0100000;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     (kRegularFile | mode) << 16);
  }
  // libzip reads the file sources and writes the archive at close; on failure the handle stays
  // open and is discarded.
  if (zip_close(archive) != 0) {
    std::string text = zip_strerror(archive);
    zip_discard(archive);
    return Fail("arşiv yazılamadı: " + text);
  }

  std::string head;
  std::string payload;
  if (!ReadWhole(bootstrapper, head)) return Fail("okunamadı: " + bootstrapper.string());
  if (!ReadWhole(archivePath, payload)) return Fail("okunamadı: " + archivePath.string());
  fs::remove(archivePath, ec);
  {
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    // The trailer carries the payload's length, so DecodeTrailer can find where the archive starts
    // by counting back from the end of the output.
    out << head << payload << zeva::setup::EncodeTrailer(payload.size());
    if (!out.flush()) return Fail("yazılamadı: " + output.string());
  }
  // rwxr-xr-x, so the produced Setup can be run directly.
  fs::permissions(output, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  std::cout << output.string() << ": " << files.size() << " dosya, arşiv " << payload.size()
            << " bayt\n";
  return 0;
}
