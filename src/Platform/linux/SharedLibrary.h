#pragma once

// Client libraries that the programs open at their first use instead of
// linking them: most runs never send a mail or talk to SQL Server, and each
// library brings a crowd of shared objects of its own into the process.

#include <string>

namespace zeva::platform::linux_impl {

// Opens `file` (a soname) for good, or answers null and fills `error`.
void* OpenSharedLibrary(const char* file, std::string& error);
// The address of `name` in `library`, or null and `error` filled.
void* FindSymbol(void* library, const char* name, std::string& error);
void CloseSharedLibrary(void* library);

}  // namespace zeva::platform::linux_impl
