#pragma once

// libsmbclient, opened at the first share call instead of linked: it brings
// about a hundred shared objects of its own into the process, and most runs
// of the programs never touch a share, so only those that do pay the
// loader's work. The header still declares the types; the functions are
// reached through the table below, never by their symbols.

#include <libsmbclient.h>

#include <cstdint>
#include <vector>

namespace zeva::platform::linux_impl {

// Every libsmbclient function the SMB layer calls, without its "smbc_" prefix.
#define ZEVA_SMB_FUNCTIONS(X)          \
  X(new_context)                       \
  X(free_context)                      \
  X(init_context)                      \
  X(setConfiguration)                  \
  X(setDebug)                          \
  X(setLogCallback)                    \
  X(setFunctionAuthDataWithContext)    \
  X(setOptionProtocols)                \
  X(setOptionNoAutoAnonymousLogin)     \
  X(setOptionUseCCache)                \
  X(getFunctionPurgeCachedServers)     \
  X(getFunctionOpen)                   \
  X(getFunctionRead)                   \
  X(getFunctionWrite)                  \
  X(getFunctionLseek)                  \
  X(getFunctionClose)                  \
  X(getFunctionStat)                   \
  X(getFunctionStatVFS)                \
  X(getFunctionUtimes)                 \
  X(getFunctionRename)                 \
  X(getFunctionUnlink)                 \
  X(getFunctionMkdir)                  \
  X(getFunctionRmdir)                  \
  X(getFunctionOpendir)                \
  X(getFunctionReaddirPlus2)           \
  X(getFunctionClosedir)

// smb.getFunctionStat(ctx) for smbc_getFunctionStat(ctx), and so on.
struct SmbFunctions {
#define ZEVA_SMB_MEMBER(name) decltype(&::smbc_##name) name = nullptr;
  ZEVA_SMB_FUNCTIONS(ZEVA_SMB_MEMBER)
#undef ZEVA_SMB_MEMBER
};

// Every call the SMB layer makes into a connection goes through one of the
// getFunction* entries of the table, so the process counts them there: how
// many requests a run costs, by function. The counts go to the file named by
// ZEVA_SMB_CALLS (appended as one line when the process ends), for tuning
// and benchmarks; nothing is counted into a user's logs.
struct SmbCallCount {
  const char* function;  // without the "smbc_getFunction" prefix
  uint64_t calls;
};
std::vector<SmbCallCount> SmbCallCounts();

// The file name the library is opened by (its run-time package's soname).
inline constexpr const char* kSmbLibraryFile = "libsmbclient.so.0";

// The process's table, the library opened by the first call (thread-safe).
// Fails as LoadSmbFunctions does; a later call tries again.
const SmbFunctions& Smb();

// `file` opened and every function of the table resolved from it. A missing
// library or function fails with kBadNetPath (the share cannot be reached)
// and a message naming `file`; nothing stays loaded then.
SmbFunctions LoadSmbFunctions(const char* file);

}  // namespace zeva::platform::linux_impl
