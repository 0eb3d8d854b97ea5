#pragma once

// Access rules the maintenance steps give the product's own files and
// folders, beside the folder rules of LocalFileSystem (AdminOnlyFolder.cpp).
// Host paths; each works on the opened object, never following a link.

#include <string>

namespace zeva::platform::linux_impl {

// Root and the administrators' group full control, nobody else; no default
// list (a file inherits nothing). The owner stays. A link or anything but a
// regular file fails with kAccessDenied.
void RestrictFileToAdministrators(const std::string& hostFile);

// The public tray folder. RemoveInheritedRules: owner root, the default list
// and every named entry dropped, mode 0700, so only what GrantPublicReadRules
// then writes applies. GrantPublicReadRules: root and the administrators'
// group full control, every other local user read and list (0755), the same
// as the default list inherited by what is made inside.
void RemoveInheritedRules(const std::string& hostFolder);
void GrantPublicReadRules(const std::string& hostFolder);

}  // namespace zeva::platform::linux_impl
