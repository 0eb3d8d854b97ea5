#pragma once

// Small POSIX helpers shared by the Linux files; errors come back as errno
// values for the caller to translate with the path it knows.

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "Common/Time.h"
#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// Writes all bytes, retrying short writes and EINTR. Returns 0 or errno.
int WriteAll(int fd, const void* data, size_t size);
// flock(LOCK_EX | LOCK_NB), retried on EINTR. Returns 0 or errno
// (EWOULDBLOCK while another open file holds a lock on it).
int LockExclusiveNow(int fd);
// fsync of the folder so that a rename or create in it survives a crash.
// File systems that cannot sync a folder (EINVAL) count as success.
int SyncFolder(const std::string& hostFolder);

Ticks TicksFromTimespec(const struct timespec& ts);
// `st` from lstat; `parentDevice` is the device of the containing folder
// (a directory on another device is a mount point and counts as a link).
FileInfo InfoFromStat(const struct stat& st, dev_t parentDevice, bool linkTargetIsDirectory);

}  // namespace zeva::platform::linux_impl
