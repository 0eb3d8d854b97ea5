// The dispatch between the host's file system and SMB shares.
#include "Platform/linux/LinuxFileSystem.h"

#include "Common/Error.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/SmbPath.h"

namespace zeva::platform::linux_impl {

FileSystem& LinuxFileSystem::For(const std::string& path) {
  if (IsUncPath(path)) return smb_;
  return local_;
}

FileSystem& LinuxFileSystem::For(const std::string& first, const std::string& second) {
  if (!second.empty() && IsUncPath(first) != IsUncPath(second))
    ThrowSystemError(winerr::kNotSameDevice, second);
  return For(first);
}

// Local disks gain from a few transfers in flight: the kernel merges their
// syncs into one journal commit and reads ahead while another file syncs.
// A share is reached through one client connection that takes one call at a
// time, so its transfers stay one after another.
int LinuxFileSystem::ParallelTransfers(const std::string& path) {
  constexpr int kLocalTransfers = 4;
  return IsUncPath(path) ? 1 : kLocalTransfers;
}

// A share answers a listing with the sizes and times of every name in it
// (readdirplus), where a Stat per name costs a round trip each.
bool LinuxFileSystem::IsNetworkVolume(const std::string& path) { return IsUncPath(path); }

std::string LinuxFileSystem::HostLocation(const std::string& path) {
  if (IsUncPath(path)) return path;
  try {
    return OnSystemDrive(path, MachineDriveTable());
  } catch (const ZevaError&) {
    return path;  // unmapped letter or no drive path: compared as written
  }
}

FileInfo LinuxFileSystem::Stat(const std::string& path) { return For(path).Stat(path); }

void LinuxFileSystem::CreateDirectories(const std::string& path) {
  For(path).CreateDirectories(path);
}

std::vector<DirEntry> LinuxFileSystem::List(const std::string& folder) {
  return For(folder).List(folder);
}

std::string LinuxFileSystem::ReadAll(const std::string& path) { return For(path).ReadAll(path); }

std::unique_ptr<WritableFile> LinuxFileSystem::CreateNew(const std::string& path) {
  return For(path).CreateNew(path);
}

std::unique_ptr<ReadBackFile> LinuxFileSystem::CreateNewToReadBack(const std::string& path) {
  return For(path).CreateNewToReadBack(path);
}

void LinuxFileSystem::AppendExclusive(const std::string& path, const std::string& data) {
  For(path).AppendExclusive(path, data);
}

void LinuxFileSystem::Replace(const std::string& replaced, const std::string& replacement,
                              const std::string& backup) {
  FileSystem& files = For(replaced, replacement);
  For(replaced, backup);
  files.Replace(replaced, replacement, backup);
}

void LinuxFileSystem::MoveOverKeeping(const std::string& from, const std::string& to,
                                      const std::string& keep) {
  FileSystem& files = For(from, to);
  For(to, keep);
  files.MoveOverKeeping(from, to, keep);
}

void LinuxFileSystem::Rename(const std::string& from, const std::string& to) {
  For(from, to).Rename(from, to);
}

void LinuxFileSystem::Delete(const std::string& path) { For(path).Delete(path); }

void LinuxFileSystem::RemoveDirectory(const std::string& path) { For(path).RemoveDirectory(path); }

std::unique_ptr<ReadableFile> LinuxFileSystem::OpenRead(const std::string& path) {
  return For(path).OpenRead(path);
}

std::unique_ptr<WritableFile> LinuxFileSystem::OpenAppend(const std::string& path) {
  return For(path).OpenAppend(path);
}

void LinuxFileSystem::SetLastWriteTime(const std::string& path, Ticks utc) {
  For(path).SetLastWriteTime(path, utc);
}

std::optional<int64_t> LinuxFileSystem::FreeSpace(const std::string& folder) {
  return For(folder).FreeSpace(folder);
}

// An access list copied from a share or onto one goes through the SMB
// backend, which refuses it; only local-to-local copies reach the host.
void LinuxFileSystem::CopyAccessList(const std::string& from, const std::string& to) {
  if (IsUncPath(from) || IsUncPath(to)) {
    smb_.CopyAccessList(from, to);
    return;
  }
  local_.CopyAccessList(from, to);
}

// Share folders keep the access list of their server: the SMB backend refuses.
void LinuxFileSystem::RestrictToAdministrators(const std::string& folder) {
  For(folder).RestrictToAdministrators(folder);
}

void LinuxFileSystem::AppendAtomic(const std::string& path, const std::string& data) {
  For(path).AppendAtomic(path, data);
}

std::string LinuxFileSystem::ReadRegularFile(const std::string& path, size_t maxBytes) {
  return For(path).ReadRegularFile(path, maxBytes);
}

void LinuxFileSystem::CreateAdminOnlyDirectory(const std::string& folder) {
  For(folder).CreateAdminOnlyDirectory(folder);
}

void LinuxFileSystem::ShareForReading(const std::string& path) { For(path).ShareForReading(path); }

}  // namespace zeva::platform::linux_impl
