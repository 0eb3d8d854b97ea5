/*
 * Builds a 5 GiB sparse file with ftruncate and writes a marker just past 4 GiB with pwrite. It
 * then checks that LinuxFileSystem's Stat, Seek, Read and OpenAppend all work with 64-bit offsets.
 * The test skips when the file cannot be made that large.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Platform/linux/LinuxFileSystem.h"
#include "TempFolder.h"

namespace zeva::platform::linux_impl {
namespace {

using testing::TempFolder;

// A sparse file of 5 GiB takes no disk space, yet every offset beyond 4 GiB
// must reach the right bytes.
TEST(LargeFile, ReadsAndAppendsBeyondFourGibibytes) {
  TempFolder temp;
  LinuxFileSystem fs;
  const int64_t kGiB = int64_t{1} << 30;
  const int64_t size = 5 * kGiB;
  // 4 GiB plus 12345 is beyond any offset that fits in 32 bits.
  const int64_t markAt = 4 * kGiB + 12345;
  const std::string mark = "işaret";
  {
    int fd = ::open(temp.Host("disk.vhdx").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    bool sparse = ::ftruncate(fd, size) == 0;
    ssize_t written = ::pwrite(fd, mark.data(), mark.size(), markAt);
    ::close(fd);
    // The skip comes after close, so the descriptor is never leaked.
    if (!sparse) GTEST_SKIP() << "/tmp cannot hold a 5 GiB sparse file";
    ASSERT_EQ(written, static_cast<ssize_t>(mark.size()));
  }
  const std::string path = temp.Win("disk.vhdx");
  EXPECT_EQ(fs.Stat(path).size, size);

  auto reader = fs.OpenRead(path);
  reader->Seek(markAt);
  std::string got(mark.size(), '\0');
  ASSERT_EQ(reader->Read(got.data(), got.size()), mark.size());
  EXPECT_EQ(got, mark);

  auto appender = fs.OpenAppend(path);
  appender->Write("son");
  appender->Close();
  // The reader was opened before the append, but it still finds the 3 new bytes at the old end,
  // and then reads 0 bytes at the new end.
  EXPECT_EQ(fs.Stat(path).size, size + 3);
  reader->Seek(size);
  char tail[8];
  ASSERT_EQ(reader->Read(tail, sizeof tail), 3u);
  EXPECT_EQ(std::string(tail, 3), "son");
  EXPECT_EQ(reader->Read(tail, sizeof tail), 0u);
}

}  // namespace
}  // namespace zeva::platform::linux_impl
