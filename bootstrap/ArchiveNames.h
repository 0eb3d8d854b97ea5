#pragma once

// The guard on the entry names of the setup archive. A name is cleaned by
// the lexical rules of Windows paths ("/" and "\" are separators, runs of
// them are one, "." goes, ".." takes the element before it and is dropped
// right after the root) and refused when it could leave the folder it is
// unpacked into: an absolute or UNC form, a ":" anywhere (drive letters,
// alternate streams), or a cleaned name that begins with "..".

#include <optional>
#include <string>
#include <string_view>

namespace zeva::setup {

// Lexical cleaning by Windows rules, "\" as separator in the result; an
// empty result is ".". A rooted name keeps its leading "\".
std::string CleanWindowsPath(std::string_view name);

// The entry's place below the unpacking folder, "/" as separator ("" for
// the folder itself); nothing when the name must be refused. A rooted name
// without a drive ("/x") lands inside the folder ("x").
std::optional<std::string> GuardedEntryPath(std::string_view name);

}  // namespace zeva::setup
