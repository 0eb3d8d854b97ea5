// What a new small file costs on a share, and what its verification reads:
// the ".part" is written, read back and timed through one handle, and the
// bytes it is checked by are the server's, whatever happened to the file on
// the server after the write.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "Common/Time.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/TransferSteps.h"
#include "LongPaths/LongPaths.h"
#include "Platform/HostFiles.h"
#include "Platform/Platform.h"
#include "Platform/TempFolder.h"
#include "Platform/linux/SmbLibrary.h"
#include "Smb/ShareRunSuite.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using platform::testing::ReadHost;
using platform::testing::WriteHost;

std::map<std::string, uint64_t> CallsNow() {
  std::map<std::string, uint64_t> calls;
  for (const auto& count : platform::linux_impl::SmbCallCounts()) calls[count.function] = count.calls;
  return calls;
}

// Calls since `before`, by function, without those that cost no request of
// their own: ReaddirPlus2 hands out entries an Opendir fetched, and the free
// space is read on a clock (every 2 seconds), not per file.
std::map<std::string, uint64_t> RequestsSince(const std::map<std::string, uint64_t>& before) {
  std::map<std::string, uint64_t> calls;
  for (const auto& [name, count] : CallsNow()) {
    if (name == "ReaddirPlus2" || name == "StatVFS") continue;
    const uint64_t delta = count - before.at(name);
    if (delta > 0) calls[name] = delta;
  }
  return calls;
}

// Overwrites the file on the server's disk (the same inode smbd has open).
void OverwriteOnServer(const fs::path& file, const std::string& bytes, bool append) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out |
                             (append ? std::ios::app : std::ios::openmode{}));
  ASSERT_TRUE(out.is_open()) << file;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SmbReadBackTest : public smbtest::ShareRunSuite {
 protected:
  BackupJob Job(const std::string& source, const std::string& folder) {
    return ShareJob("Geri okuma", source, "misafir", folder);
  }
  fs::path OnServer(const std::string& relative) {
    return fs::path(server_->Folder("misafir")) / relative;
  }
};

// The read-back of a new file goes through its own handle to the server: a
// change made on the server after the write (other bytes, more bytes) is
// what comes back, never what this process wrote. The time set at the close
// is the file's on the server.
TEST_F(SmbReadBackTest, TheReadBackIsWhatTheServerHolds) {
  struct Case {
    const char* name;
    std::string onServer;  // written on the server's disk after the client's write
    bool append;
    std::string expected;
  };
  const std::string written = "istemcinin yazdığı içerik";
  const std::string other(written.size(), 'S');
  const Case cases[] = {
      {"untouched", "", false, written},
      {"other bytes", other, false, other},
      {"more bytes", "+fazlası", true, written + "+fazlası"},
  };
  auto& files = platform::Env::Current().Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("geri-") + c.name + ".part";
    auto file = files.CreateNewToReadBack(R"(\\127.0.0.1\misafir\)" + name);
    file->Write(written);
    file->Flush();
    if (!c.onServer.empty()) OverwriteOnServer(OnServer(name), c.onServer, c.append);

    platform::ReadableFile& back = file->ReadBack();
    std::string read;
    char buffer[7];  // several reads, the last one short, then the end
    for (size_t n; (n = back.Read(buffer, sizeof buffer)) > 0;) read.append(buffer, n);
    EXPECT_EQ(read, c.expected);
    EXPECT_EQ(back.Read(buffer, sizeof buffer), 0u);

    const Ticks stamp = FromCivil(2021, 6, 15, 10, 20, 30, 0);
    file->CloseWithLastWriteTime(stamp);
    EXPECT_EQ(files.Stat(R"(\\127.0.0.1\misafir\)" + name).lastWriteUtc, stamp);
    EXPECT_EQ(ReadHost(OnServer(name)), c.expected);
  }
}

// A progress report that runs `action` each time the transfer has written a chunk.
class AfterEachWrite : public EnterpriseBackup::ByteProgress {
 public:
  explicit AfterEachWrite(std::function<void()> action) : action_(std::move(action)) {}
  void Bytes(int64_t, int64_t) override { action_(); }

 private:
  std::function<void()> action_;
};

// The verification of a transfer compares the source with the server's
// copy: a ".part" changed on the server between its write and its
// read-back fails the attempt (other bytes: the digest; more bytes: the
// length) and leaves no ".part" to be committed.
TEST_F(SmbReadBackTest, AServerCopyThatDiffersFromTheWriteFailsVerification) {
  const std::string content(20000, 'k');
  WriteHost(tmp.Host("kaynak/belge.txt"), content);
  struct Case {
    const char* name;
    std::string onServer;
    bool append;
    const char* failure;  // nothing: verified
  };
  const Case cases[] = {
      {"untouched", "", false, nullptr},
      {"other bytes", "bozuk", false, EnterpriseBackup::kDigestMismatchMessage},
      {"more bytes", "fazla", true, EnterpriseBackup::kPartLengthMessage},
  };
  auto& files = platform::Env::Current().Files();
  int folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = "dogrulama-" + std::to_string(folder++);
    const BackupJob job = Job("kaynak", target);
    const std::string src = LongPaths::Io(tmp.Win("kaynak/belge.txt"));
    const std::string dest = EnterpriseBackup::Target(job, src);
    files.CreateDirectories(EnterpriseBackup::WorkFolder(job));
    const EnterpriseBackup::WorkFiles work = EnterpriseBackup::WorkFilesOf(job, dest);
    const fs::path partOnServer =
        OnServer(target + "/.zeva_work/" + job.Id + "/" + work.part.substr(work.part.rfind('\\') + 1));

    int changed = 0;
    AfterEachWrite corrupt([&] {
      if (c.onServer.empty()) return;
      OverwriteOnServer(partOnServer, c.onServer, c.append);
      ++changed;
    });
    EnterpriseBackup::BandwidthPacer pacer(0);
    EnterpriseBackup::TransferBuffers buffers;
    const platform::FileInfo before = files.Stat(src);
    if (c.failure == nullptr) {
      const std::string digest = EnterpriseBackup::BuildPartial(job, src, dest, before, never,
                                                                corrupt, pacer, buffers, true);
      EXPECT_EQ(digest, UpperInvariant(FileOps::Sha256Hex(content)));
      EXPECT_EQ(ReadHost(partOnServer), content);
      // The protocol's times are whole microseconds.
      EXPECT_LT(std::abs(files.Stat(work.part).lastWriteUtc - before.lastWriteUtc), 10);
      continue;
    }
    try {
      EnterpriseBackup::BuildPartial(job, src, dest, before, never, corrupt, pacer, buffers, true);
      ADD_FAILURE() << "verified a copy the server does not hold";
    } catch (const EnterpriseBackup::TransferCheckFailed& e) {
      EXPECT_STREQ(e.what(), c.failure);
    }
    EXPECT_EQ(changed, 1);
    if (c.failure == std::string(EnterpriseBackup::kDigestMismatchMessage)) {
      EXPECT_FALSE(fs::exists(partOnServer));
    }
    EXPECT_FALSE(fs::exists(OnServer(target + "/belge.txt")));
  }
}

// Each new small file of a first backup costs eight calls: create, write,
// the read-back's seek and read (the library's read goes on to the reported
// end, so no further read is needed), close, the time, the rename's look at
// the destination name and the rename. Nothing looks at a version folder
// while the target has no version tree. Measured as the difference between
// a run of 21 files and a run of 1, so that the run's own calls drop out.
TEST_F(SmbReadBackTest, ANewSmallFileCostsEightCalls) {
  constexpr int kExtra = 20;
  WriteHost(tmp.Host("tek/klasör/belge 0.txt"), std::string(3000, 'a'));
  for (int i = 0; i <= kExtra; ++i)
    WriteHost(tmp.Host("çok/klasör/belge " + std::to_string(i) + ".txt"),
              std::string(static_cast<size_t>(1000 + 97 * i), 'b'));

  const auto beforeOne = CallsNow();
  const BackupResult one = BackupEngine::Run(Job("tek", "sayım-tek"), never);
  const auto oneCalls = RequestsSince(beforeOne);
  const auto beforeMany = CallsNow();
  const BackupResult many = BackupEngine::Run(Job("çok", "sayım-çok"), never);
  const auto manyCalls = RequestsSince(beforeMany);
  ASSERT_EQ(one.Copied, 1);
  ASSERT_EQ(many.Copied, kExtra + 1);
  ASSERT_EQ(many.Errors, 0);

  std::map<std::string, uint64_t> perFile;
  uint64_t total = 0;
  for (const auto& [name, count] : manyCalls) {
    const auto single = oneCalls.find(name);
    const uint64_t extra = count - (single == oneCalls.end() ? 0 : single->second);
    if (extra > 0) perFile[name] = extra;
    total += extra;
  }
  const std::string shown = ::testing::PrintToString(perFile);
  EXPECT_EQ(total, 8u * kExtra) << shown;
  for (const char* name : {"Open", "Write", "Lseek", "Read", "Close", "Utimes", "Stat", "Rename"})
    EXPECT_EQ(perFile[name], static_cast<uint64_t>(kExtra)) << name << " " << shown;
  EXPECT_EQ(ReadHost(OnServer("sayım-çok/klasör/belge 7.txt")), std::string(1000 + 97 * 7, 'b'));
  EXPECT_FALSE(fs::exists(OnServer("sayım-çok/.zeva_versions")));
}

// Where the target has a version tree, a new copy still trims the versions
// its file has (here more than the job keeps, from before its copy was
// removed), as after every commit.
TEST_F(SmbReadBackTest, ANewCopyStillTrimsTheVersionsItsFileHas) {
  WriteHost(tmp.Host("sürüm/belge.txt"), "yeni içerik");
  BackupJob job = Job("sürüm", "sürümler");
  job.MaxVersionsPerFile = 2;
  job.RetentionDays = 0;
  const fs::path versions = OnServer("sürümler/.zeva_versions/belge.txt");
  fs::create_directories(versions);
  // Made here as root: opened to the share's guest as its own folders are.
  for (const fs::path& folder : {OnServer("sürümler"), OnServer("sürümler/.zeva_versions"), versions})
    fs::permissions(folder, fs::perms::all);
  for (const char* stamp : {"20240101T000000000", "20240201T000000000", "20240301T000000000",
                            "20240401T000000000"})
    WriteHost(versions / (std::string(stamp) + "-eski.bak"), stamp);

  const BackupResult result = BackupEngine::Run(job, never);
  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(result.Errors, 0);
  EXPECT_EQ(ReadHost(OnServer("sürümler/belge.txt")), "yeni içerik");
  size_t left = 0;
  for (const auto& entry : fs::directory_iterator(versions)) {
    ++left;
    EXPECT_GE(entry.path().filename().string(), "20240301") << entry.path();
  }
  EXPECT_EQ(left, 2u);
}

}  // namespace
}  // namespace zeva
