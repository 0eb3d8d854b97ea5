#pragma once

// Pieces shared by verify and restore: what counts as an existing file or
// folder, the comparison of one pair of files, and joining names to a walk's
// folders.

#include <string>

#include "Platform/Platform.h"

namespace zeva::BackupOperations::detail {

// Like File.Exists / Directory.Exists: a path that cannot be examined (a share
// out of reach, access denied) is neither.
platform::FileInfo StatOrMissing(const std::string& path);
bool IsFile(const std::string& path);

// Returns when `second` exists as a file with the SHA-256 of `first`;
// otherwise "Dosya doğrulanamadı: " + `first` in plain form. A file that
// cannot be read fails with the system's text.
void VerifyPair(const std::string& first, const std::string& second);

// `folder` + "\" + `name`, with any trailing separators of `folder` dropped
// first so that "\\?\C:\" and "\\?\C:\Veri\" both give one separator.
std::string ChildPath(const std::string& folder, const std::string& name);
// `relative` + "\" + `name`, or `name` alone below the walk's root.
std::string ChildRelative(const std::string& relative, const std::string& name);
// The last component of a path.
std::string FileName(const std::string& path);

}  // namespace zeva::BackupOperations::detail
