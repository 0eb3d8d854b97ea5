#pragma once

// UNC paths of the product ("\\server\share\a\b", "\\?\UNC\server\share\a\b")
// as the SMB client names them ("smb://server/share/a/b").

#include <string>
#include <vector>

namespace zeva::platform::linux_impl {

struct UncPath {
  std::string server;
  std::string share;
  std::vector<std::string> folders;  // below the share, outermost first

  // "smb://server/share/a/b" with every byte outside the plain ASCII set
  // percent-encoded, so no name can reach the URL's user, port or option parts.
  std::string Url() const;
  // "smb://server/share/a" for "...\a\b"; the share's own URL at the top.
  std::string ParentUrl() const;
  // "\\server\share" (case as written).
  std::string Root() const;
};

// Two leading separators and not a drive path in extended form.
bool IsUncPath(const std::string& path);
// Fails with kBadNetPath without a server and share, kInvalidName for a
// server name outside letters, digits, '.', '-' and '_' or for a "." or ".."
// component, the server's included (a path never leaves its share, and the
// server never resolves such a name for us). "/" and "\" both separate.
UncPath ParseUncPath(const std::string& path);

}  // namespace zeva::platform::linux_impl
