/*
 * Tests LinuxFileSystem on real files in a temporary folder. It is reached through Windows-style
 * paths from TempFolder's Win(), which map onto the Host() paths used to set up and inspect files
 * directly. The tests pin Windows behaviour on Linux: exclusive writers, rename without overwrite,
 * a Windows code for each failure, and 100-ns times. Links and mount points are marked as links,
 * "." and ".." components are refused, and special files are flagged and never opened for reading.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "ErrorCode.h"
#include "Platform/linux/LinuxFileSystem.h"
#include "TempFolder.h"

namespace zeva::platform::linux_impl {
namespace {

using testing::TempFolder;

// Writes through the host path, bypassing fs_, so setup does not depend on the code under test.
void WriteHostFile(const std::string& host, const std::string& content) {
  std::ofstream(host, std::ios::binary) << content;
}

using ::zeva::platform::testing::CodeOf;

class FileSystemTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  LinuxFileSystem fs_;
};

TEST_F(FileSystemTest, CreateNewWritesThroughAndRefusesAnExistingFile) {
  auto file = fs_.CreateNew(temp_.Win("jobs.xml.tmp"));
  file->Write("<BackupJobs />");
  file->Flush();
  file->Close();
  EXPECT_EQ(fs_.ReadAll(temp_.Win("jobs.xml.tmp")), "<BackupJobs />");

  // An existing name gives kFileExists and keeps its content.
  EXPECT_EQ(CodeOf([&] { fs_.CreateNew(temp_.Win("jobs.xml.tmp")); }), winerr::kFileExists);
  EXPECT_EQ(fs_.ReadAll(temp_.Win("jobs.xml.tmp")), "<BackupJobs />");
  // A closed handle refuses writes with kInvalidHandle.
  EXPECT_EQ(CodeOf([&] { file->Write("x"); }), winerr::kInvalidHandle);
}

TEST_F(FileSystemTest, AppendIsRefusedWhileAnotherWriterHoldsTheFile) {
  std::string log = temp_.Win("2026-12-16.log");
  auto held = fs_.CreateNew(log);
  // A file held by CreateNew refuses AppendExclusive; after Close each append adds to the end.
  EXPECT_EQ(CodeOf([&] { fs_.AppendExclusive(log, "satır\r\n"); }), winerr::kSharingViolation);
  held->Close();

  fs_.AppendExclusive(log, "bir\r\n");
  fs_.AppendExclusive(log, "iki\r\n");
  EXPECT_EQ(fs_.ReadAll(log), "bir\r\niki\r\n");
}

TEST_F(FileSystemTest, ReadersNeverWaitForAnExclusiveWriter) {
  WriteHostFile(temp_.Host("status.xml"), "eski");
  auto writer = fs_.CreateNew(temp_.Win("status.xml.tmp"));
  writer->Write("yarım");
  // The read sees the write without a Flush, and writing the .tmp leaves status.xml untouched.
  EXPECT_EQ(fs_.ReadAll(temp_.Win("status.xml.tmp")), "yarım");
  EXPECT_EQ(fs_.ReadAll(temp_.Win("status.xml")), "eski");
}

TEST_F(FileSystemTest, RenameNeverOverwrites) {
  WriteHostFile(temp_.Host("a.request.tmp"), "iş");
  WriteHostFile(temp_.Host("a.request"), "önceki");
  // An existing target gives kAlreadyExists and both files stay as they were; a free name receives
  // the file.
  EXPECT_EQ(CodeOf([&] { fs_.Rename(temp_.Win("a.request.tmp"), temp_.Win("a.request")); }),
            winerr::kAlreadyExists);
  EXPECT_EQ(fs_.ReadAll(temp_.Win("a.request")), "önceki");
  EXPECT_EQ(fs_.ReadAll(temp_.Win("a.request.tmp")), "iş");

  fs_.Rename(temp_.Win("a.request.tmp"), temp_.Win("b.request"));
  EXPECT_EQ(fs_.ReadAll(temp_.Win("b.request")), "iş");
  EXPECT_FALSE(fs_.Exists(temp_.Win("a.request.tmp")));
}

TEST_F(FileSystemTest, MissingFilesAndFoldersGiveTheirWindowsCodes) {
  WriteHostFile(temp_.Host("var.txt"), "x");
  struct Case {
    const char* what;
    std::function<void()> action;
    int code;
  } cases[] = {
      {"read missing file", [&] { fs_.ReadAll(temp_.Win("yok.txt")); }, winerr::kFileNotFound},
      {"read in missing folder", [&] { fs_.ReadAll(temp_.Win("yok\\a.txt")); },
       winerr::kPathNotFound},
      {"create in missing folder", [&] { fs_.CreateNew(temp_.Win("yok\\a.tmp")); },
       winerr::kPathNotFound},
      {"list missing folder", [&] { fs_.List(temp_.Win("yok")); }, winerr::kPathNotFound},
      {"delete missing file", [&] { fs_.Delete(temp_.Win("yok.txt")); }, winerr::kFileNotFound},
      {"rename missing file", [&] { fs_.Rename(temp_.Win("yok.txt"), temp_.Win("b.txt")); },
       winerr::kFileNotFound},
      {"rename into missing folder",
       [&] { fs_.Rename(temp_.Win("var.txt"), temp_.Win("yok\\b.txt")); }, winerr::kPathNotFound},
      {"folder over a file", [&] { fs_.CreateDirectories(temp_.Win("var.txt\\alt")); },
       winerr::kPathNotFound},
      {"folder named like a file", [&] { fs_.CreateDirectories(temp_.Win("var.txt")); },
       winerr::kAlreadyExists},
      {"read a folder", [&] { fs_.ReadAll(temp_.Win()); }, winerr::kAccessDenied},
      {"delete a folder", [&] { fs_.Delete(temp_.Win()); }, winerr::kAccessDenied},
      {"read on a share", [&] { fs_.ReadAll("\\\\nas\\Yedek\\a.txt"); }, winerr::kBadNetPath},
      {"stat on a share", [&] { fs_.Stat("\\\\?\\UNC\\nas\\Yedek"); }, winerr::kBadNetPath},
  };
  // A missing file gives kFileNotFound, and a missing parent, or a file standing where a parent
  // should be, gives kPathNotFound. A folder used as a file gives kAccessDenied. Shares in plain
  // or \\?\UNC form give kBadNetPath.
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.action), c.code) << c.what;
}

TEST_F(FileSystemTest, FoldersAreMadeWithParentsAndRemovedOnlyWhenEmpty) {
  std::string deep = temp_.Win("Reports\\0123abcd\\eski");
  fs_.CreateDirectories(deep);
  fs_.CreateDirectories(deep);  // existing folders stay
  EXPECT_TRUE(fs_.Stat(deep).isDirectory);

  // A non-empty folder is refused; removing the deepest folder leaves its parents.
  EXPECT_EQ(CodeOf([&] { fs_.RemoveDirectory(temp_.Win("Reports")); }), winerr::kDirNotEmpty);
  fs_.RemoveDirectory(deep);
  EXPECT_FALSE(fs_.Exists(deep));
}

TEST_F(FileSystemTest, StatAndListReportSizeTimeAndLinks) {
  WriteHostFile(temp_.Host("veri.bin"), "12345");
  // 2026-12-16 07:58:10.123456789 UTC: the ticks keep 100-ns precision.
  struct timespec times[2] = {{1797407890, 123456789}, {1797407890, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, temp_.Host("veri.bin").c_str(), times, 0), 0);
  ASSERT_EQ(::mkdir(temp_.Host("klasör").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("klasör", temp_.Host("bağlantı").c_str()), 0);
  ASSERT_EQ(::symlink("yok", temp_.Host("kırık").c_str()), 0);

  FileInfo file = fs_.Stat(temp_.Win("veri.bin"));
  EXPECT_TRUE(file.exists);
  EXPECT_FALSE(file.isDirectory || file.isLink);
  EXPECT_EQ(file.size, 5);
  // 123456789 ns is 1234567 ticks of 100 ns with the last 89 ns dropped, so times are truncated,
  // not rounded.
  EXPECT_EQ(file.lastWriteUtc, FromCivil(2026, 12, 16, 7, 58, 10, 1234567));
  EXPECT_FALSE(fs_.Stat(temp_.Win("yok")).exists);
  // A path through a regular file reports exists false instead of throwing.
  EXPECT_FALSE(fs_.Stat(temp_.Win("veri.bin\\alt")).exists);

  auto entries = fs_.List(temp_.Win());
  // Four entries, so "." and ".." are not listed.
  ASSERT_EQ(entries.size(), 4u);
  struct Expected {
    const char* name;
    bool isDirectory, isLink;
  } expected[] = {{"bağlantı", true, true},
                  {"klasör", true, false},
                  {"kırık", false, true},
                  {"veri.bin", false, false}};
  // The order is UTF-8 byte order: "klasör" precedes "kırık" because "l" is below the first byte
  // of "ı". A link to a folder is both directory and link, a broken link only a link, and Stat on
  // each name agrees with List.
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].info.isDirectory, expected[i].isDirectory) << entries[i].name;
    EXPECT_EQ(entries[i].info.isLink, expected[i].isLink) << entries[i].name;
    FileInfo direct = fs_.Stat(temp_.Win(entries[i].name));
    EXPECT_EQ(direct.isDirectory, expected[i].isDirectory) << entries[i].name;
    EXPECT_EQ(direct.isLink, expected[i].isLink) << entries[i].name;
  }

  // Removing a link to a folder removes the link, never the folder.
  fs_.RemoveDirectory(temp_.Win("bağlantı"));
  EXPECT_FALSE(fs_.Exists(temp_.Win("bağlantı")));
  EXPECT_TRUE(fs_.Stat(temp_.Win("klasör")).isDirectory);
}

TEST_F(FileSystemTest, PathsWithDotComponentsAreRefusedEvenWhereTheyWouldResolve) {
  ::mkdir(temp_.Host("kaynak").c_str(), 0755);
  ::mkdir(temp_.Host("kaynak/d").c_str(), 0755);
  WriteHostFile(temp_.Host("gizli.txt"), "sır");
  // The path climbs out of kaynak through ".." to a file that exists, yet every call must refuse
  // it.
  const std::string climbing = temp_.Win("kaynak") + "\\d\\..\\..\\gizli.txt";
  const std::function<void()> calls[] = {
      [&] { fs_.Stat(climbing); },
      [&] { fs_.OpenRead(climbing); },
      [&] { fs_.ReadAll(climbing); },
      [&] { fs_.List(temp_.Win("kaynak") + "\\d\\.."); },
      [&] { fs_.CreateDirectories(temp_.Win("kaynak") + "\\d\\..\\..\\disari"); },
      [&] { fs_.CreateNew("\\\\?\\" + temp_.Win("kaynak") + "\\.\\yeni.txt"); },
  };
  for (const auto& call : calls) EXPECT_EQ(CodeOf(call), winerr::kInvalidName);
  EXPECT_FALSE(std::filesystem::exists(temp_.Host("disari")));
  EXPECT_FALSE(std::filesystem::exists(temp_.Host("kaynak/yeni.txt")));
}

// A FIFO, a socket or a device is no file to back up: the listing says so,
// and a FIFO put where a file was listed is refused without waiting for a
// writer, as is a link put there.
TEST_F(FileSystemTest, SpecialFilesAreMarkedAndNeverReadNorWaitedFor) {
  ASSERT_EQ(::mkfifo(temp_.Host("boru").c_str(), 0666), 0);
  WriteHostFile(temp_.Host("dosya.txt"), "içerik");
  std::filesystem::create_symlink(temp_.Host("dosya.txt"), temp_.Host("bag.txt"));
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = temp_.Host("soket");
  // sun_path must hold the path and its NUL, which memcpy copies via size() + 1.
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  std::map<std::string, bool> special;
  for (const DirEntry& entry : fs_.List(temp_.Win())) special[entry.name] = entry.info.isSpecial;
  const std::map<std::string, bool> expected{
      {"bag.txt", false}, {"boru", true}, {"dosya.txt", false}, {"soket", true}};
  // The link to a regular file is not special; the FIFO and socket are.
  EXPECT_EQ(special, expected);
  EXPECT_TRUE(fs_.Stat(temp_.Win("boru")).isSpecial);
  EXPECT_TRUE(fs_.Stat("C:\\dev\\null").isSpecial);
  EXPECT_FALSE(fs_.Stat(temp_.Win("dosya.txt")).isSpecial);

  // Without O_NONBLOCK the first open below would wait for a writer forever.
  EXPECT_EQ(CodeOf([&] { fs_.OpenRead(temp_.Win("boru")); }), winerr::kAccessDenied);
  // The socket gives kNotReady, and the device, like the FIFO, gives kAccessDenied. A link gives
  // kPathNotFound even though its target is a regular file.
  EXPECT_EQ(CodeOf([&] { fs_.OpenRead(temp_.Win("soket")); }), winerr::kNotReady);
  EXPECT_EQ(CodeOf([&] { fs_.OpenRead("C:\\dev\\null"); }), winerr::kAccessDenied);
  EXPECT_EQ(CodeOf([&] { fs_.OpenRead(temp_.Win("bag.txt")); }), winerr::kPathNotFound);
  ::close(sock);

  // A regular file reads as before, with blocking reads.
  auto reader = fs_.OpenRead(temp_.Win("dosya.txt"));
  char buffer[32];
  // "içerik" is 7 bytes, since "ç" takes two.
  EXPECT_EQ(reader->Read(buffer, sizeof buffer), std::string("içerik").size());
}

TEST_F(FileSystemTest, MountPointsCountAsLinks) {
  struct stat root {
  }, proc{};
  // Needs /proc on a device other than the root's; otherwise the test is skipped.
  if (::stat("/", &root) != 0 || ::stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev) {
    GTEST_SKIP() << "no /proc mount";
  }
  // A folder on another device counts as a link as well as a directory; the root itself is not a
  // link.
  FileInfo info = fs_.Stat("C:\\proc");
  EXPECT_TRUE(info.isDirectory);
  EXPECT_TRUE(info.isLink);
  EXPECT_FALSE(fs_.Stat("C:\\").isLink);
}

}  // namespace
}  // namespace zeva::platform::linux_impl
