#include "Platform/linux/SmbLibrary.h"

#include <dlfcn.h>

#include <string>

#include "Common/Error.h"

namespace zeva::platform::linux_impl {
namespace {

[[noreturn]] void FailToLoad(const char* file, const std::string& reason) {
  throw ZevaError(std::string("SMB istemci kitaplığı yüklenemedi (") + file + "): " + reason,
                  winerr::kBadNetPath);
}

std::string LoaderError(const std::string& otherwise) {
  const char* text = ::dlerror();
  return text != nullptr ? text : otherwise;
}

}  // namespace

SmbFunctions LoadSmbFunctions(const char* file) {
  void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) FailToLoad(file, LoaderError("bulunamadı"));

  SmbFunctions smb;
  const char* missing = nullptr;
  ::dlerror();
#define ZEVA_SMB_RESOLVE(name)                                                                \
  if (missing == nullptr) {                                                                  \
    smb.name = reinterpret_cast<decltype(smb.name)>(::dlsym(library, "smbc_" #name));       \
    if (smb.name == nullptr) missing = "smbc_" #name;                                        \
  }
  ZEVA_SMB_FUNCTIONS(ZEVA_SMB_RESOLVE)
#undef ZEVA_SMB_RESOLVE

  if (missing != nullptr) {
    std::string reason = LoaderError(std::string(missing) + " bulunamadı");
    ::dlclose(library);
    FailToLoad(file, reason);
  }
  // Never closed: the client context lives until the process ends.
  return smb;
}

const SmbFunctions& Smb() {
  // A failed load leaves the static unset, so the next share call tries again:
  // the service runs for weeks, and the package may be installed meanwhile.
  static const SmbFunctions smb = LoadSmbFunctions(kSmbLibraryFile);
  return smb;
}

}  // namespace zeva::platform::linux_impl
