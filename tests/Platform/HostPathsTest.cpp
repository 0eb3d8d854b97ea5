#include <gtest/gtest.h>

#include <cerrno>

#include "Common/Error.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

const DriveTable kDrives = ParseDriveTable("D=/srv/d\n");

TEST(HostPaths, MapsWindowsFormsToHostPaths) {
  struct Case {
    const char* windows;
    const char* host;
  } cases[] = {
      {"C:\\var\\lib\\ZevaBilgisayarYedekleme\\jobs.xml",
       "/var/lib/ZevaBilgisayarYedekleme/jobs.xml"},
      {"c:/srv/veri", "/srv/veri"},
      {"\\\\?\\C:\\srv\\veri\\a.txt", "/srv/veri/a.txt"},
      {"//?/c:/srv", "/srv"},
      {"C:\\", "/"},
      {"C:", "/"},
      {"C:\\srv\\\\veri\\", "/srv/veri"},
      {"D:\\Veriler\\Müşteri Çizelgesi.xlsx", "/srv/d/Veriler/Müşteri Çizelgesi.xlsx"},
      {"d:", "/srv/d"},
      {"\\\\?\\D:\\x", "/srv/d/x"},
      {"\\srv\\x", "/srv/x"},  // root of the current drive, C:
      {"alt\\klasör", "alt/klasör"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHostPath(c.windows, kDrives), c.host) << c.windows;
  }
}

TEST(HostPaths, RefusesWhatIsNoLocalPath) {
  struct Case {
    const char* windows;
    int code;
  } cases[] = {
      {"E:\\Yedek", winerr::kPathNotFound},  // no such drive mapped
      {"\\\\nas\\Yedek\\a.txt", winerr::kBadNetPath},
      {"//nas/Yedek", winerr::kBadNetPath},
      {"\\\\?\\UNC\\nas\\Yedek", winerr::kBadNetPath},
      {"\\\\?\\unc\\nas", winerr::kBadNetPath},
      {"C:relative", winerr::kInvalidName},
      {"\\\\?\\relative", winerr::kInvalidName},
      {"", winerr::kInvalidName},
  };
  for (const auto& c : cases) {
    try {
      ToHostPath(c.windows, kDrives);
      ADD_FAILURE() << c.windows << " was mapped";
    } catch (const ZevaError& e) {
      EXPECT_EQ(e.code(), c.code) << c.windows;
    }
  }
}

TEST(HostPaths, UncPathFailsWithSystemTextAndPath) {
  try {
    ToHostPath("\\\\nas\\Yedek");
    FAIL();
  } catch (const ZevaError& e) {
    EXPECT_STREQ(e.what(), (SystemMessage(winerr::kBadNetPath) + " \\\\nas\\Yedek").c_str());
  }
}

TEST(HostPaths, DriveTableSkipsCommentsAndMalformedLines) {
  DriveTable table = ParseDriveTable(
      "# yönetici tarafından eşlenen sürücüler\n"
      "  e = /mnt/usb/  \n"
      "\n"
      "F=relative/path\n"
      "GH=/srv/gh\n"
      "no equals sign\n"
      "C=/srv/not-the-root\n"
      "Z=/\n");
  DriveTable expected{{'C', ""}, {'E', "/mnt/usb"}, {'Z', ""}};
  EXPECT_EQ(table, expected);
}

TEST(HostPaths, HostPathsTurnIntoTheirDriveForm) {
  DriveTable drives = ParseDriveTable("D=/srv/d\nE=/srv/d/inner\n");
  struct Case {
    const char* host;
    const char* windows;
  } cases[] = {
      {"/var/lib", "C:\\var\\lib"},
      {"/", "C:\\"},
      {"/tmp/", "C:\\tmp"},
      {"/srv/d", "D:\\"},
      {"/srv/d/Veriler/a.txt", "D:\\Veriler\\a.txt"},
      {"/srv/dx", "C:\\srv\\dx"},
      {"/srv/d/inner/x", "E:\\x"},  // the deepest mapping wins
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWindowsPath(c.host, drives), c.windows) << c.host;
  }
}

TEST(SystemErrors, ErrnoValuesBecomeTheWindowsCodesTheCoreClassifies) {
  struct Case {
    int err;
    FileOp op;
    int code;
  } cases[] = {
      {EEXIST, FileOp::kCreateNew, winerr::kFileExists},
      {EEXIST, FileOp::kCreateOrMove, winerr::kAlreadyExists},
      {EWOULDBLOCK, FileOp::kLock, winerr::kSharingViolation},
      {ENOENT, FileOp::kOpenFolder, winerr::kPathNotFound},
      {EACCES, FileOp::kOther, winerr::kAccessDenied},
      {EPERM, FileOp::kOther, winerr::kAccessDenied},
      {ENOSPC, FileOp::kOther, winerr::kDiskFull},
      {EDQUOT, FileOp::kOther, winerr::kDiskFull},
      {EBUSY, FileOp::kOther, winerr::kSharingViolation},
      {ETXTBSY, FileOp::kOther, winerr::kSharingViolation},
      {ENAMETOOLONG, FileOp::kOther, winerr::kFilenameTooLong},
      {ENOTEMPTY, FileOp::kOther, winerr::kDirNotEmpty},
      {EOPNOTSUPP, FileOp::kOther, winerr::kNotSupported},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowsCodeFromErrno(c.err, c.op), c.code) << "errno " << c.err;
  }
}

}  // namespace
}  // namespace zeva::platform::linux_impl
