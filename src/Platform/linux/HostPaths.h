#pragma once

// The one place where the product's Windows-form paths become host paths.
//
// Drive C: is the root file system; other drive letters are folders that an
// administrator maps in /etc/ZevaBilgisayarYedekleme/drives.conf, one line a
// letter ("D=/srv/d"; blank lines and lines starting with '#' are skipped).
// UNC paths are not file-system paths here and fail with kBadNetPath.

#include <map>
#include <string>
#include <string_view>

namespace zeva::platform::linux_impl {

constexpr const char* kDriveTableFile = "/etc/ZevaBilgisayarYedekleme/drives.conf";

// Upper-case drive letter -> absolute host folder without trailing slash
// ("" for the root file system). C: is always present and always "/".
using DriveTable = std::map<char, std::string>;

// Lines that are not "<letter>=<absolute path>" are ignored, and so are
// folders with a "." or ".." component.
DriveTable ParseDriveTable(std::string_view text);
// The machine's table, read from kDriveTableFile on first use; a missing
// file leaves only C:.
const DriveTable& MachineDriveTable();
// Tests only: replace the machine's table for the rest of the process (C: is
// added); pass the previous MachineDriveTable() back to restore it. Not for
// use while other threads map paths.
void SetDriveTableForTests(DriveTable table);

// "\\?\C:\x\y", "C:\x\y", "C:/x/y" -> "/x/y"; "\x" (root of the current drive,
// which is C:) -> "/x"; relative paths keep their form with "/" separators.
// Fails with kPathNotFound for an unmapped drive letter, kBadNetPath for UNC
// paths and kInvalidName for a drive-relative "C:x", an empty path or a path
// with a "." or ".." component: the product never resolves those (Windows
// does not in the extended form), so the kernel must not either. "\" is
// always a separator, so "a\.." written as one Linux name is refused too.
std::string ToHostPath(const std::string& windowsPath, const DriveTable& drives);
std::string ToHostPath(const std::string& windowsPath);

// Absolute host path -> Windows form: under the deepest mapped drive folder,
// otherwise "C:" + the path, with "\" separators ("/" -> "C:\").
std::string ToWindowsPath(const std::string& hostPath, const DriveTable& drives);
std::string ToWindowsPath(const std::string& hostPath);

// The same place as a path of drive C: (the root file system), whatever
// letter `windowsPath` is written with: "D:\Yedek" with D=/srv/d is
// "C:\srv\d\Yedek". Fails as ToHostPath does.
std::string OnSystemDrive(const std::string& windowsPath, const DriveTable& drives);

// Host folder holding `hostPath` ("/" for top-level names, "." for a bare name).
std::string HostParent(const std::string& hostPath);

}  // namespace zeva::platform::linux_impl
