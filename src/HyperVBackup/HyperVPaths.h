#pragma once

// The path checks of the Hyper-V programs. Values arrive from outside; after
// these checks a path is absolute, trimmed and resolved lexically, so no
// "." or ".." and no wildcard can change which folder an action uses.

#include <string>

namespace zeva::hyperv {

// Need-Path: blank, line ends and wildcards are refused with the caption;
// otherwise the trimmed path made absolute against the current folder.
std::string NeedPath(const std::string& value, const std::string& caption);
// Require-LocalDrive: refuses UNC paths and paths without a "X:\" root.
void RequireLocalDrive(const std::string& path, const std::string& caption);
// Guard-Unrelated: refuses equal paths and one path nested in the other.
void GuardUnrelated(const std::string& a, const std::string& b);
// `a` equals `b` or either lies below the other (trailing separators
// ignored, case ignored).
bool Nested(const std::string& a, const std::string& b, bool equalCounts);
// Trimmed and made absolute like NeedPath, without its checks.
std::string Absolute(const std::string& path);
std::string Join(const std::string& folder, const std::string& name);
// The last name of a path.
std::string LeafName(const std::string& path);

}  // namespace zeva::hyperv
