/*
 * Tests how paths move between Windows form and host form. C: is the host root, and other drive
 * letters come from a DriveTable parsed from "letter=folder" lines. Anything refused must throw
 * ZevaError carrying a Windows code. For "." and ".." components, the message must be the system
 * text followed by the path. The tests also cover the reverse mapping, drive paths rewritten onto
 * C:, SMB paths, and the errno-to-Windows-code table.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "Common/Error.h"
#include "ErrorCode.h"
#include "Platform/linux/HostPaths.h"
#include "Platform/linux/SmbPath.h"
#include "Platform/linux/SystemErrors.h"

namespace zeva::platform::linux_impl {
namespace {

using ::zeva::platform::testing::CodeOf;

// Only D is mapped, so E: in the refusal cases has no drive and gives kPathNotFound.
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

// Every UNC spelling, whether with backslashes, forward slashes, or \\?\UNC in either case, gives
// kBadNetPath. A drive-relative path, a relative path after \\?\, and the empty string give
// kInvalidName.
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
      // A case that maps without throwing is reported with its input. Only ZevaError is caught
      // here.
      ADD_FAILURE() << c.windows << " was mapped";
    } catch (const ZevaError& e) {
      EXPECT_EQ(e.code(), c.code) << c.windows;
    }
  }
}

// Windows never resolves "." and ".." in an extended path, and "\\" always
// separates: a Linux name such as "d\..\..\etc" must not become a climb.
TEST(HostPaths, DotAndDotDotComponentsAreRefusedNeverResolved) {
  const char* paths[] = {
      "C:\\srv\\veri\\..\\..\\etc\\shadow",
      "\\\\?\\C:\\srv\\kaynak\\d\\..\\..\\..\\..\\etc\\cron.d\\x",
      "C:/srv/./veri",
      "D:\\..",
      "C:\\srv\\veri\\.",
      "\\\\.\\C:\\srv\\..\\x",
      "\\..\\x",
      "..\\x",
      "alt/../../x",
  };
  for (const char* path : paths) {
    try {
      ToHostPath(path, kDrives);
      ADD_FAILURE() << path << " was mapped";
    } catch (const ZevaError& e) {
      EXPECT_EQ(e.code(), winerr::kInvalidName) << path;
      // The message must be exactly the system text, one space, then the path as given.
      EXPECT_EQ(e.what(), SystemMessage(winerr::kInvalidName) + " " + path);
    }
  }
  // Names that merely begin or end with dots are names.
  EXPECT_EQ(ToHostPath("C:\\srv\\..notlar.txt\\a.", kDrives), "/srv/..notlar.txt/a.");
  EXPECT_EQ(ToHostPath("\\\\.\\D:\\...\\x", kDrives), "/srv/d/.../x");
}

// OnSystemDrive rewrites a mapped drive path as the C: path of its host folder. E lies inside D's
// folder, yet it still resolves through its own entry. C: paths stay as they are, and an unmapped
// F: gives kPathNotFound.
TEST(HostPaths, DrivesPlacedOnTheSystemDrive) {
  const DriveTable drives = ParseDriveTable("D=/srv/d\nE=/srv/d/inner\n");
  EXPECT_EQ(OnSystemDrive("D:\\Yedek", drives), "C:\\srv\\d\\Yedek");
  EXPECT_EQ(OnSystemDrive("\\\\?\\e:\\x", drives), "C:\\srv\\d\\inner\\x");
  EXPECT_EQ(OnSystemDrive("D:", drives), "C:\\srv\\d");
  EXPECT_EQ(OnSystemDrive("C:\\srv", drives), "C:\\srv");
  EXPECT_EQ(OnSystemDrive("C:\\", drives), "C:\\");
  EXPECT_EQ(CodeOf([&] { OnSystemDrive("F:\\x", drives); }), winerr::kPathNotFound);
}

// Server, share and later components are all checked, so no dot component reaches an smb URL.
TEST(SmbPaths, DotAndDotDotNeverReachTheServer) {
  for (const char* path : {"\\\\..\\Yedek\\x", "\\\\nas\\..\\x", "\\\\nas\\Yedek\\a\\..\\..\\b",
                           "\\\\?\\UNC\\nas\\Yedek\\.\\x", "//nas/Yedek/../misafir"})
    EXPECT_EQ(CodeOf([&] { ParseUncPath(path); }), winerr::kInvalidName) << path;
  // "..notlar" is an ordinary name. Url joins the parts with forward slashes after the smb scheme.
  const UncPath unc = ParseUncPath("\\\\nas\\Yedek\\..notlar\\a.txt");
  EXPECT_EQ(unc.Url(), "smb://nas/Yedek/..notlar/a.txt");
}

TEST(HostPaths, UncPathFailsWithSystemTextAndPath) {
  try {
    // Called with no table, a UNC path still fails as kBadNetPath, with the path appended to the
    // message.
    ToHostPath("\\\\nas\\Yedek");
    FAIL();
  } catch (const ZevaError& e) {
    EXPECT_STREQ(e.what(), (SystemMessage(winerr::kBadNetPath) + " \\\\nas\\Yedek").c_str());
  }
}

// Expected result: letters become upper case, and spaces and a trailing slash are trimmed. Lines
// without '=', multi-letter keys, relative targets and targets with ".." are dropped. C and Z=/
// both end up with an empty target, the host root, even though C's line named another folder.
TEST(HostPaths, DriveTableSkipsCommentsAndMalformedLines) {
  DriveTable table = ParseDriveTable(
      "# yönetici tarafından eşlenen sürücüler\n"
      "  e = /mnt/usb/  \n"
      "\n"
      "F=relative/path\n"
      "GH=/srv/gh\n"
      "no equals sign\n"
      "C=/srv/not-the-root\n"
      "D=/srv/../etc\n"
      "Z=/\n");
  DriveTable expected{{'C', ""}, {'E', "/mnt/usb"}, {'Z', ""}};
  EXPECT_EQ(table, expected);
}

// A drive's folder only matches at a component boundary, so /srv/dx stays on C:. /srv/d itself
// becomes "D:\".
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

// One errno can map to different codes depending on the operation. EEXIST gives kFileExists for
// kCreateNew but kAlreadyExists for kCreateOrMove. Both quota and space errors give kDiskFull.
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
