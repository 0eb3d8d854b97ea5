/*
 * Builds SHA-256 digests, non-overwriting copies, tree removal and text reading on the platform
 * file layer. Every digest goes through one OpenSSL wrapper that either completes or throws
 * ZevaError. The hash and copy loops read kBufferSize chunks until a read returns zero bytes.
 */
#include "Common/FileOps.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/Platform.h"

namespace zeva::FileOps {
namespace {

// Owns one EVP context set up for SHA-256; the constructor, Update and Final each throw on a
// failing OpenSSL step, so a returned hex string is a complete digest.
struct DigestContext {
  DigestContext() : ctx(EVP_MD_CTX_new()) {
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1)
      throw ZevaError("SHA-256 hesaplanamadı.");
  }
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
  void Update(const void* data, size_t size) {
    if (EVP_DigestUpdate(ctx, data, size) != 1) throw ZevaError("SHA-256 hesaplanamadı.");
  }
  std::string Final(bool upper) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw ZevaError("SHA-256 hesaplanamadı.");
    std::string hex = ToLowerHex(digest, length);
    // One digest serves both forms: uppercase for file digests, lowercase for names and keys.
    return upper ? UpperInvariant(hex) : hex;
  }
  EVP_MD_CTX* ctx;
};

}  // namespace

std::string Sha256File(const std::string& path, const std::function<void()>& checkpoint) {
  auto file = platform::Env::Current().Files().OpenRead(path);
  DigestContext digest;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    // The checkpoint also runs before the final empty read, so a stop request is seen even for an
    // empty file.
    if (checkpoint) checkpoint();
    size_t n = file->Read(buffer.get(), kBufferSize);
    if (n == 0) break;
    digest.Update(buffer.get(), n);
  }
  return digest.Final(true);
}

std::string Sha256Hex(const std::string& bytes) {
  DigestContext digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.Final(false);
}

void CopyNoOverwrite(const std::string& from, const std::string& to) {
  auto& files = platform::Env::Current().Files();
  auto source = files.OpenRead(from);
  auto target = files.CreateNew(to);
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (;;) {
    size_t n = source->Read(buffer.get(), kBufferSize);
    if (n == 0) break;
    target->Write(buffer.get(), n);
  }
  target->Flush();
  target->Close();
}

void DeleteTree(const std::string& folder) {
  auto& files = platform::Env::Current().Files();
  for (const platform::DirEntry& entry : files.List(folder)) {
    std::string path = folder + "\\" + entry.name;
    // isLink is tested too, so a linked folder is never descended into; only its own entry is
    // removed below.
    if (entry.info.isDirectory && !entry.info.isLink) {
      DeleteTree(path);
    } else if (entry.info.isDirectory) {
      files.RemoveDirectory(path);  // a link to a folder: the link only
    } else {
      files.Delete(path);
    }
  }
  // The folder itself goes last, once everything inside it has been removed.
  files.RemoveDirectory(folder);
}

std::string ReadText(const std::string& path) {
  std::string text = platform::Env::Current().Files().ReadAll(path);
  // rfind at position 0 is a starts-with test, so a mark is dropped only at the very beginning.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

}  // namespace zeva::FileOps
