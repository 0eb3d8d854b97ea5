/*
 * Wraps dlopen, dlsym and dlclose, turning a null result into the dlerror text or a fallback
 * message.
 */
#include "Platform/linux/SharedLibrary.h"

#include <dlfcn.h>

namespace zeva::platform::linux_impl {
namespace {

std::string LoaderError(const std::string& otherwise) {
  const char* text = ::dlerror();
  return text != nullptr ? text : otherwise;
}

}  // namespace

void* OpenSharedLibrary(const char* file, std::string& error) {
  void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) error = LoaderError("bulunamadı");
  return library;
}

void* FindSymbol(void* library, const char* name, std::string& error) {
  ::dlerror();
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) error = LoaderError(std::string(name) + " bulunamadı");
  return symbol;
}

void CloseSharedLibrary(void* library) { ::dlclose(library); }

}  // namespace zeva::platform::linux_impl
