#pragma once

// A small btrfs file system in an image file, attached to a loop device and
// mounted on a fresh folder for one test (needs root, mkfs.btrfs and loop
// devices). Where any of that is missing, `skipReason()` says why and the
// test skips. The destructor always unmounts and detaches the loop device.

#include <fcntl.h>
#include <linux/btrfs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "Platform/TempFolder.h"

namespace zeva::platform::testing {

class BtrfsVolume {
 public:
  BtrfsVolume() {
    if (::geteuid() != 0) {
      skipReason_ = "needs root to mount a btrfs image";
      return;
    }
    const std::string image = folder_.Host("disk.img");
    const std::string mountPoint = folder_.Host("mnt");
    if (::truncate(CreateEmpty(image).c_str(), 200L * 1024 * 1024) != 0) {
      skipReason_ = "cannot make the image file";
      return;
    }
    if (std::system(("mkfs.btrfs -q '" + image + "' >/dev/null 2>&1").c_str()) != 0) {
      skipReason_ = "mkfs.btrfs is missing or failed";
      return;
    }
    device_ = Output("losetup --find --show '" + image + "' 2>/dev/null");
    if (device_.empty()) {
      skipReason_ = "no loop device can be attached here";
      return;
    }
    ::mkdir(mountPoint.c_str(), 0755);
    if (::mount(device_.c_str(), mountPoint.c_str(), "btrfs", 0, nullptr) != 0) {
      skipReason_ = std::string("cannot mount btrfs here: ") + std::strerror(errno);
      return;
    }
    mountPoint_ = mountPoint;
  }
  ~BtrfsVolume() {
    if (!mountPoint_.empty() && ::umount2(mountPoint_.c_str(), 0) != 0)
      ::umount2(mountPoint_.c_str(), MNT_DETACH);
    if (!device_.empty()) [[maybe_unused]]
      int ignored = std::system(("losetup -d '" + device_ + "' 2>/dev/null").c_str());
  }
  BtrfsVolume(const BtrfsVolume&) = delete;
  BtrfsVolume& operator=(const BtrfsVolume&) = delete;

  // Empty when the volume is mounted.
  const std::string& skipReason() const { return skipReason_; }
  // The mount point (the top subvolume's root).
  const std::string& root() const { return mountPoint_; }
  std::string Host(const std::string& name) const { return mountPoint_ + "/" + name; }
  // A scratch folder outside the volume.
  const TempFolder& outside() const { return folder_; }

  // A new, empty subvolume at `hostPath`.
  static void CreateSubvolume(const std::string& hostPath) {
    NameIoctl(hostPath, BTRFS_IOC_SUBVOL_CREATE, "subvolume create: ");
  }
  // Deletes the subvolume at `hostPath` (read-only or not).
  static void DeleteSubvolume(const std::string& hostPath) {
    NameIoctl(hostPath, BTRFS_IOC_SNAP_DESTROY, "subvolume delete: ");
  }
  // A read-only snapshot of the subvolume `source` made at `hostPath`,
  // behind the provider's back.
  static void CreateReadOnlySnapshot(const std::string& source, const std::string& hostPath) {
    struct btrfs_ioctl_vol_args_v2 args {};
    std::string name = hostPath.substr(hostPath.rfind('/') + 1);
    std::memcpy(args.name, name.data(), name.size());
    args.flags = BTRFS_SUBVOL_RDONLY;
    int from = ::open(source.c_str(), O_RDONLY | O_DIRECTORY);
    int parent = ::open(hostPath.substr(0, hostPath.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
    args.fd = from;
    int result = ::ioctl(parent, BTRFS_IOC_SNAP_CREATE_V2, &args);
    ::close(parent);
    ::close(from);
    if (result != 0) throw std::runtime_error("snapshot create: " + hostPath);
  }

 private:
  // An ioctl on the parent folder of `hostPath` naming its last component.
  static void NameIoctl(const std::string& hostPath, unsigned long request, const char* what) {
    struct btrfs_ioctl_vol_args args {};
    std::string name = hostPath.substr(hostPath.rfind('/') + 1);
    std::memcpy(args.name, name.data(), name.size());
    int parent = ::open(hostPath.substr(0, hostPath.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
    int result = ::ioctl(parent, request, &args);
    ::close(parent);
    if (result != 0) throw std::runtime_error(what + hostPath);
  }
  static std::string CreateEmpty(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd >= 0) ::close(fd);
    return path;
  }
  static std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (::pclose(pipe) != 0) return std::string();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  TempFolder folder_;
  std::string device_;
  std::string mountPoint_;
  std::string skipReason_;
};

}  // namespace zeva::platform::testing
