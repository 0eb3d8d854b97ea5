// The administrators-only access list of a fake folder.

#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {

void FakeFileSystem::RestrictToAdministrators(const std::string& folder) {
  ParsedPath p = Parse(folder);
  RequireWritable(p);
  std::lock_guard lock(mutex_);
  CheckRoot(p);
  Node* n = Find(p.key);
  if (!n) ThrowMissing(p);
  if (!n->isDirectory) ThrowSystemError(kDirectoryNameInvalid, p.display);
  n->security = kAdministratorsOnly;
}

}  // namespace zeva::platform::fake
