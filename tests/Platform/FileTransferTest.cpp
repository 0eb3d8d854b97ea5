/*
 * Runs LinuxFileSystem against real host files in a TempFolder. Each file is reached through the
 * Windows-form path from temp_.Win, and is prepared or checked directly through temp_.Host. The
 * tests check Windows-style sharing: readers open beside one appender, while a second appender
 * gets kSharingViolation. They also check failures reported as Windows codes through CodeOf,
 * last-write times in Ticks, free space, and disk-full writes. Cross-process steps use
 * ChildProcess with a one-byte handshake on its pipes, so each step happens in a fixed order.
 * Tests that need a small tmpfs skip when ScratchMount cannot mount one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "ChildProcess.h"
#include "ErrorCode.h"
#include "Platform/linux/LinuxFileSystem.h"
#include "ScratchMount.h"
#include "TempFolder.h"

namespace zeva::platform::linux_impl {
namespace {

using testing::ChildProcess;
using testing::ScratchMount;
using testing::TempFolder;

// Writes beside fs_, so the product layer holds no handle on the file when a test starts. Binary
// mode keeps the bytes exactly as given.
void WriteHostFile(const std::string& host, const std::string& content) {
  std::ofstream(host, std::ios::binary) << content;
}

using ::zeva::platform::testing::CodeOf;

// Appends chunks until Read returns 0, which is taken as end of file. Any short read in between is
// simply appended and the loop goes on.
std::string ReadRest(ReadableFile& file) {
  std::string data;
  char buffer[3];  // small chunks: the loop must not depend on whole reads
  while (size_t got = file.Read(buffer, sizeof buffer)) data.append(buffer, got);
  return data;
}

// Members are built in declaration order, so each test gets a fresh temp_ before fs_, and nothing
// carries over between tests.
class FileTransferTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  LinuxFileSystem fs_;
};

// The reader takes the first 4 bytes before the child even opens the file. It then has to keep
// working through an append, a rename and an unlink done by another process.
TEST_F(FileTransferTest, ReaderGoesOnWhileAnotherProcessAppendsRenamesAndDeletes) {
  const std::string source = temp_.Win("kaynak.db");
  WriteHostFile(temp_.Host("kaynak.db"), "AAAABBBB");
  auto reader = fs_.OpenRead(source);
  char head[4];
  ASSERT_EQ(reader->Read(head, 4), 4u);

  // The child uses its own LinuxFileSystem. It appends and flushes, sends 'a', and waits for 'g'.
  // It then renames and unlinks with raw host calls and sends 'd'. Exit codes 1 to 3 tell which
  // step failed.
  ChildProcess writer([&](int receive, int send) {
    LinuxFileSystem fs;
    auto file = fs.OpenAppend(source);
    file->Write("CCCC");
    file->Flush();
    ChildProcess::WriteByte(send, 'a');
    if (ChildProcess::ReadByte(receive) != 'g') return 1;
    if (::rename(temp_.Host("kaynak.db").c_str(), temp_.Host("taşındı.db").c_str()) != 0) return 2;
    if (::unlink(temp_.Host("taşındı.db").c_str()) != 0) return 3;
    ChildProcess::WriteByte(send, 'd');
    return 0;
  });
  // Waiting for 'a' makes sure the child's append handle is open and its bytes are flushed before
  // the sharing checks run.
  ASSERT_EQ(writer.Receive(), 'a');
  // The other process holds the file for appending: readers still get in,
  // a second writer does not.
  auto second = fs_.OpenRead(source);
  EXPECT_EQ(CodeOf([&] { fs_.OpenAppend(source); }), winerr::kSharingViolation);
  writer.Send('g');
  ASSERT_EQ(writer.Receive(), 'd');
  EXPECT_EQ(writer.WaitExitCode(), 0);

  // After the rename and unlink, the old Windows path names nothing, yet both open readers still
  // see the data.
  EXPECT_FALSE(fs_.Exists(source));
  // The reader goes on from offset 4, so it sees "BBBB" plus the "CCCC" appended while it held the
  // file.
  EXPECT_EQ(std::string(head, 4) + ReadRest(*reader), "AAAABBBBCCCC");
  // The second handle was opened after the append: offset 6 of "AAAABBBBCCCC" leaves "BBCCCC".
  second->Seek(6);
  EXPECT_EQ(ReadRest(*second), "BBCCCC");
}

// An append handle keeps out every other writer until Close. After Close, any write gives
// kInvalidHandle. A later OpenAppend starts at the current end of the file.
TEST_F(FileTransferTest, AppendHoldsTheFileAndResumesAtItsEnd) {
  const std::string part = temp_.Win("film.mkv.part");
  WriteHostFile(temp_.Host("film.mkv.part"), "ilk yarı|");
  {
    auto file = fs_.OpenAppend(part);
    EXPECT_EQ(CodeOf([&] { fs_.OpenAppend(part); }), winerr::kSharingViolation);
    // AppendExclusive is refused too, so its one-shot write cannot slip past the held handle.
    EXPECT_EQ(CodeOf([&] { fs_.AppendExclusive(part, "x"); }), winerr::kSharingViolation);
    file->Write("ikinci");
    file->Flush();
    file->Close();
    EXPECT_EQ(CodeOf([&] { file->Write("x"); }), winerr::kInvalidHandle);
  }
  auto again = fs_.OpenAppend(part);
  again->Write(" yarı");
  again->Close();
  // The three writes end up in order: the prepared "ilk yarı|", then "ikinci", then " yarı".
  EXPECT_EQ(fs_.ReadAll(part), "ilk yarı|ikinci yarı");

  // `created` stays alive until the test ends, so its CreateNew handle is still open when the
  // appender is refused.
  auto created = fs_.CreateNew(temp_.Win("yeni.part"));
  EXPECT_EQ(CodeOf([&] { fs_.OpenAppend(temp_.Win("yeni.part")); }), winerr::kSharingViolation);

  // A real folder gives the folder cases below something that exists but is not a file.
  ASSERT_EQ(::mkdir(temp_.Host("klasör").c_str(), 0755), 0);
  // Each action runs under CodeOf and has to fail with exactly its Windows code. `what` labels a
  // failing case.
  struct Case {
    const char* what;
    std::function<void()> action;
    int code;
  } cases[] = {
      {"append to a missing file", [&] { fs_.OpenAppend(temp_.Win("yok.part")); },
       winerr::kFileNotFound},
      {"append below a missing folder", [&] { fs_.OpenAppend(temp_.Win("yok\\a.part")); },
       winerr::kPathNotFound},
      {"append to a folder", [&] { fs_.OpenAppend(temp_.Win("klasör")); }, winerr::kAccessDenied},
      {"read a missing file", [&] { fs_.OpenRead(temp_.Win("yok")); }, winerr::kFileNotFound},
      {"read a folder", [&] { fs_.OpenRead(temp_.Win("klasör")); }, winerr::kAccessDenied},
      {"time of a missing file", [&] { fs_.SetLastWriteTime(temp_.Win("yok"), kUnixEpochTicks); },
       winerr::kFileNotFound},
      {"free space of a missing folder", [&] { fs_.FreeSpace(temp_.Win("yok\\alt")); },
       winerr::kPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.action), c.code) << c.what;
}

// "bağ" is a symlink to hedef.txt. Setting its time must change the link's own time and leave the
// target's alone.
TEST_F(FileTransferTest, LastWriteTimeKeepsSubSecondPrecisionAndLeavesLinkTargetsAlone) {
  WriteHostFile(temp_.Host("hedef.txt"), "h");
  ASSERT_EQ(::symlink(temp_.Host("hedef.txt").c_str(), temp_.Host("bağ").c_str()), 0);
  // The target's time is taken before anything is set, so every later check compares against the
  // untouched value.
  const Ticks original = fs_.Stat(temp_.Win("hedef.txt")).lastWriteUtc;

  // The values include a sub-second part, a time past 2038 and a time before 1970. Each one must
  // come back from Stat unchanged.
  const Ticks times[] = {
      FromCivil(2025, 6, 1, 8, 30, 15) + 1234567,  // 0.1234567 s
      FromCivil(2038, 1, 19, 3, 14, 8) + 1,        // beyond 32-bit seconds
      FromCivil(1969, 12, 31, 23, 59, 59) + 5000000,
  };
  for (Ticks when : times) {
    fs_.SetLastWriteTime(temp_.Win("bağ"), when);
    EXPECT_EQ(fs_.Stat(temp_.Win("bağ")).lastWriteUtc, when);
    EXPECT_EQ(fs_.Stat(temp_.Win("hedef.txt")).lastWriteUtc, original);
  }
  // The same values are then set on the target itself, to show that a regular file keeps them
  // exactly too.
  for (Ticks when : times) {
    fs_.SetLastWriteTime(temp_.Win("hedef.txt"), when);
    EXPECT_EQ(fs_.Stat(temp_.Win("hedef.txt")).lastWriteUtc, when);
  }
}

// FreeSpace of the temp folder has to be positive and no larger than the file system's total size,
// which statvfs gives as f_blocks times f_frsize.
TEST_F(FileTransferTest, FreeSpaceIsWhatTheCallerMayUse) {
  std::optional<int64_t> free = fs_.FreeSpace(temp_.Win());
  ASSERT_TRUE(free.has_value());
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(temp_.host().c_str(), &vfs), 0);
  const int64_t total = static_cast<int64_t>(vfs.f_blocks * vfs.f_frsize);
  EXPECT_GT(*free, 0);
  EXPECT_LE(*free, total);

  // On a fresh 1 MiB tmpfs nothing is used yet, so the caller may use the whole 1024*1024 bytes.
  ScratchMount small("tmpfs", "size=1m");
  if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  free = fs_.FreeSpace(small.folder().Win());
  ASSERT_TRUE(free.has_value());
  EXPECT_EQ(*free, 1024 * 1024);
}

// The tmpfs holds 64 KiB. Eight 16 KiB blocks come to 128 KiB, so some write in the loop must
// fail, and it must fail as kDiskFull.
TEST_F(FileTransferTest, WritesOntoAFullDiskFailWithDiskFull) {
  ScratchMount small("tmpfs", "size=64k");
  if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string block(16 * 1024, 'x');
  const std::string fresh = small.folder().Win("yeni.part");
  const std::string resumed = small.folder().Win("devam.part");
  WriteHostFile(small.folder().Host("devam.part"), "önceki");

  auto created = fs_.CreateNew(fresh);
  int createdCode = CodeOf([&] {
    for (int i = 0; i < 8; ++i) created->Write(block);
  });
  EXPECT_EQ(createdCode, winerr::kDiskFull);
  // Closing keeps the written blocks on the mount, so the tmpfs stays full for the append below.
  created->Close();

  auto appended = fs_.OpenAppend(resumed);
  // Even a single block appended to the pre-made file now has no room and must give kDiskFull.
  EXPECT_EQ(CodeOf([&] { appended->Write(block); }), winerr::kDiskFull);
}

}  // namespace
}  // namespace zeva::platform::linux_impl
