/*
 * Opens libsmbclient at run time and fills an SmbFunctions table by resolving each name of the
 * ZEVA_SMB_FUNCTIONS list with its "smbc_" prefix. Once every name has resolved, each getFunction*
 * slot is swapped for a counting wrapper, and the real getter is kept in realGetters; all other
 * slots keep the library's own pointer. Smb() loads the library once per process. On success it
 * registers WriteCallCounts to run at exit, which appends the counts as one line when
 * ZEVA_SMB_CALLS names a file.
 */
#include "Platform/linux/SmbLibrary.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "Common/Error.h"

namespace zeva::platform::linux_impl {
namespace {

// Built from the same list as kFunctionNames and SmbFunctions, so kIndex_x,
// kFunctionNames[kIndex_x] and smb.x always refer to the same function; kFunctionCount sizes the
// arrays.
enum SmbFunctionIndex : size_t {
#define ZEVA_SMB_INDEX(name) kIndex_##name,
  ZEVA_SMB_FUNCTIONS(ZEVA_SMB_INDEX)
#undef ZEVA_SMB_INDEX
  kFunctionCount
};

constexpr const char* kFunctionNames[] = {
#define ZEVA_SMB_NAME(name) #name,
    ZEVA_SMB_FUNCTIONS(ZEVA_SMB_NAME)
#undef ZEVA_SMB_NAME
};

// One counter and one saved real getter per list entry; entries that are not getters stay zero and
// null. Relaxed increments are enough because the counts are only totals read at exit.
std::atomic<uint64_t> callCounts[kFunctionCount];
void* realGetters[kFunctionCount];

// A getFunction* entry: takes the context, gives the function to call.
template <typename Slot>
constexpr bool kIsGetter = false;
// True only for a slot of type Fn(*)(SMBCCTX*) where Fn is itself a function pointer:
// getFunctionOpen matches, while init_context, which takes a context but returns a context
// pointer, does not.
template <typename Fn>
constexpr bool kIsGetter<Fn (*)(SMBCCTX*)> =
    std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>;

template <size_t I, typename Fn>
Fn CountedGetter(SMBCCTX* ctx) {
  callCounts[I].fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<Fn (*)(SMBCCTX*)>(realGetters[I])(ctx);
}

// Puts the counting stand-in into a getter's slot; other slots stay as they are.
template <size_t I, typename Slot>
void CountCalls(Slot& slot) {
  if constexpr (kIsGetter<Slot>) {
    realGetters[I] = reinterpret_cast<void*>(slot);
    slot = &CountedGetter<I, decltype(slot(nullptr))>;
  }
}

void WriteCallCounts() {
  // Nothing is written unless the variable names a file. For example, counts Stat=3 and Open=2
  // give the line "total=5 Open=2 Stat=3" in list order, with zero counts left out.
  const char* file = ::getenv("ZEVA_SMB_CALLS");
  if (file == nullptr || *file == '\0') return;
  std::string line;
  uint64_t total = 0;
  for (const SmbCallCount& count : SmbCallCounts()) {
    if (count.calls == 0) continue;
    line += " " + std::string(count.function) + "=" + std::to_string(count.calls);
    total += count.calls;
  }
  line = "total=" + std::to_string(total) + line + "\n";
  // Opened for appending, so successive runs add one line each; a file that cannot be opened is
  // skipped without error.
  if (FILE* out = std::fopen(file, "a")) {
    std::fputs(line.c_str(), out);
    std::fclose(out);
  }
}

[[noreturn]] void FailToLoad(const char* file, const std::string& reason) {
  throw ZevaError(std::string("SMB istemci kitaplığı yüklenemedi (") + file + "): " + reason,
                  winerr::kBadNetPath);
}

std::string LoaderError(const std::string& otherwise) {
  const char* text = ::dlerror();
  return text != nullptr ? text : otherwise;
}

}  // namespace

std::vector<SmbCallCount> SmbCallCounts() {
  std::vector<SmbCallCount> counts;
  constexpr std::string_view kPrefix = "getFunction";
  for (size_t i = 0; i < kFunctionCount; ++i) {
    std::string_view name = kFunctionNames[i];
    if (!name.starts_with(kPrefix)) continue;
    // A pointer past the prefix into the name literal, so "getFunctionOpen" is reported as "Open";
    // the literal lives for the whole process.
    counts.push_back({kFunctionNames[i] + kPrefix.size(),
                      callCounts[i].load(std::memory_order_relaxed)});
  }
  return counts;
}

SmbFunctions LoadSmbFunctions(const char* file) {
  void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) FailToLoad(file, LoaderError("bulunamadı"));

  SmbFunctions smb;
  const char* missing = nullptr;
  ::dlerror();
// dlerror was cleared just before, so any text it gives belongs to the dlsym that failed.
// Resolving stops at the first missing symbol, whose name becomes the reason when the loader gives
// none.
#define ZEVA_SMB_RESOLVE(name)                                                                \
  if (missing == nullptr) {                                                                  \
    smb.name = reinterpret_cast<decltype(smb.name)>(::dlsym(library, "smbc_" #name));       \
    if (smb.name == nullptr) missing = "smbc_" #name;                                        \
  }
  ZEVA_SMB_FUNCTIONS(ZEVA_SMB_RESOLVE)
#undef ZEVA_SMB_RESOLVE

  if (missing != nullptr) {
    // The reason is read before the handle is closed, so closing cannot replace the loader's error
    // text.
    std::string reason = LoaderError(std::string(missing) + " bulunamadı");
    ::dlclose(library);
    FailToLoad(file, reason);
  }
// Wrapping happens only after every symbol has resolved, so a failed load never touches the
// counters.
#define ZEVA_SMB_COUNT(name) CountCalls<kIndex_##name>(smb.name);
  ZEVA_SMB_FUNCTIONS(ZEVA_SMB_COUNT)
#undef ZEVA_SMB_COUNT
  // Never closed: the client context lives until the process ends.
  return smb;
}

const SmbFunctions& Smb() {
  // A failed load leaves the static unset, so the next share call tries again:
  // the service runs for weeks, and the package may be installed meanwhile.
  static const SmbFunctions smb = [] {
    // atexit is registered only when the load succeeds, and only once, since a static that
    // finished initialising is never initialised again.
    SmbFunctions loaded = LoadSmbFunctions(kSmbLibraryFile);
    std::atexit(WriteCallCounts);
    return loaded;
  }();
  return smb;
}

}  // namespace zeva::platform::linux_impl
