#pragma once

namespace zeva::platform::linux_impl {

// Switches on the thread support of Samba's utility library in the process
// (what smbc_thread_posix does where the client library exports it): the
// library keeps a talloc stack frame per thread and locks its shared state.
// `library` is a dlopen handle of the client library, through which its
// utility library is found. Must run before the first context is made;
// false (nothing changed) when the library offers no such switch.
bool EnableSmbThreads(void* library);

}  // namespace zeva::platform::linux_impl
