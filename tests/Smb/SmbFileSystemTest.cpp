// The Linux file layer on a real SMB share served by a private smbd.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Common/Error.h"
#include "Platform/ErrorCode.h"
#include "Platform/linux/LinuxFileSystem.h"
#include "Platform/linux/SmbConnections.h"
#include "Platform/linux/SmbLibrary.h"
#include "Smb/SmbServer.h"

namespace zeva::platform::linux_impl {
namespace {

using smbtest::kPassword;
using smbtest::kUser;

// Two roots on the loopback server. yedek needs kUser's account; misafir is open to guests.
const std::string kYedek = R"(\\127.0.0.1\yedek)";
const std::string kMisafir = R"(\\127.0.0.1\misafir)";

using ::zeva::platform::testing::CodeOf;

void WriteNew(FileSystem& files, const std::string& path, const std::string& content) {
  auto file = files.CreateNew(path);
  file->Write(content);
  file->Flush();
  file->Close();
}

class SmbFileSystemTest : public smbtest::ServerSuite {
 protected:
  // Both roots are disconnected so the one-account-per-server rule tested below starts clean in
  // each test.
  void TearDown() override {
    shares_.Disconnect(kYedek);
    shares_.Disconnect(kMisafir);
  }

  LinuxFileSystem files_;
  SmbConnections shares_;
};

TEST_F(SmbFileSystemTest, FilesAndFoldersBehaveAsOnALocalVolume) {
  shares_.Connect(kYedek, kUser, kPassword);
  const std::string dir = kYedek + R"(\dosyalar\alt)";
  files_.CreateDirectories(dir);
  // Calling it on folders that already exist succeeds and changes nothing.
  files_.CreateDirectories(dir);  // existing folders stay
  EXPECT_TRUE(files_.Stat(dir).isDirectory);

  const std::string a = dir + R"(\rapor şubat.txt)";
  WriteNew(files_, a, "birinci");
  EXPECT_EQ(files_.ReadAll(a), "birinci");
  // Checked on the server's own disk: "birinci" is 7 bytes.
  EXPECT_EQ(std::filesystem::file_size(server_->Folder("yedek") + "/dosyalar/alt/rapor şubat.txt"),
            7u);
  EXPECT_EQ(CodeOf([&] { files_.CreateNew(a); }), winerr::kFileExists);

  // The extended form names the same file.
  const std::string extended = R"(\\?\UNC\127.0.0.1\yedek\dosyalar\alt\rapor şubat.txt)";
  FileInfo info = files_.Stat(extended);
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.isDirectory);
  EXPECT_FALSE(info.isLink);
  EXPECT_EQ(info.size, 7);

  // A resumed transfer appends; a reader seeks.
  {
    // "+ikinci" is appended after "birinci", making 14 bytes. Seek(8) skips "birinci+", so the
    // read returns the remaining 6 bytes, "ikinci".
    auto more = files_.OpenAppend(a);
    more->Write(std::string("+ikinci"));
    more->Close();
  }
  auto reader = files_.OpenRead(a);
  reader->Seek(8);
  char buffer[32] = {};
  size_t got = reader->Read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, got), "ikinci");
  // The reader is closed before the file is renamed and listed.
  reader.reset();
  files_.AppendExclusive(dir + R"(\gunluk.log)", "satır1\n");
  files_.AppendExclusive(dir + R"(\gunluk.log)", "satır2\n");
  EXPECT_EQ(files_.ReadAll(dir + R"(\gunluk.log)"), "satır1\nsatır2\n");

  const std::string b = dir + R"(\b.txt)";
  WriteNew(files_, b, "bee");
  // Rename refuses an existing target and leaves it untouched.
  EXPECT_EQ(CodeOf([&] { files_.Rename(a, b); }), winerr::kAlreadyExists);
  EXPECT_EQ(files_.ReadAll(b), "bee");  // the target was not replaced
  files_.Rename(b, dir + R"(\c.txt)");
  EXPECT_FALSE(files_.Exists(b));

  // List returns names in sorted order. The failed rename left the 14-byte file in place.
  auto names = files_.List(dir);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].name, "c.txt");
  EXPECT_EQ(names[1].name, "gunluk.log");
  EXPECT_EQ(names[2].name, "rapor şubat.txt");
  EXPECT_EQ(names[2].info.size, 14);
  EXPECT_TRUE(files_.List(kYedek + R"(\dosyalar)")[0].info.isDirectory);

  // The exact value read back shows the time survives the round trip without rounding.
  Ticks when = 638000000000000000 + 1234560;  // microsecond precision on the wire
  files_.SetLastWriteTime(a, when);
  EXPECT_EQ(files_.Stat(a).lastWriteUtc, when);

  // Folders: not removed while they hold files; a file is never deleted as a folder.
  EXPECT_EQ(CodeOf([&] { files_.RemoveDirectory(dir); }), winerr::kDirNotEmpty);
  // Delete refuses a folder, full or not.
  EXPECT_EQ(CodeOf([&] { files_.Delete(dir); }), winerr::kAccessDenied);
  EXPECT_TRUE(files_.Exists(a));
  // Emptying the folder lets RemoveDirectory succeed.
  for (const auto& entry : files_.List(dir)) files_.Delete(dir + "\\" + entry.name);
  files_.RemoveDirectory(dir);
  EXPECT_FALSE(files_.Exists(dir));
}

TEST_F(SmbFileSystemTest, MissingNamesGiveTheCodesOfALocalVolume) {
  shares_.Connect(kYedek, kUser, kPassword);
  files_.CreateDirectories(kYedek + R"(\eksik)");
  struct Case {
    const char* what;
    std::function<void(FileSystem&)> call;
    int code;
  };
  const std::string folder = kYedek + R"(\eksik)";
  // Each failure maps to the error code a local volume gives. A ".." that climbs out of the share
  // and an account part in the server name are both invalid names. A server with no share, and a
  // name under .invalid, which never resolves, are both bad network paths.
  const Case cases[] = {
      {"delete missing file", [&](FileSystem& f) { f.Delete(folder + R"(\yok)"); },
       winerr::kFileNotFound},
      {"delete in missing folder", [&](FileSystem& f) { f.Delete(folder + R"(\yok\x)"); },
       winerr::kPathNotFound},
      {"read missing", [&](FileSystem& f) { f.ReadAll(folder + R"(\yok)"); },
       winerr::kFileNotFound},
      {"append to missing", [&](FileSystem& f) { f.OpenAppend(folder + R"(\yok)"); },
       winerr::kFileNotFound},
      {"list missing", [&](FileSystem& f) { f.List(folder + R"(\yok)"); },
       winerr::kPathNotFound},
      {"rename missing", [&](FileSystem& f) { f.Rename(folder + R"(\yok)", folder + R"(\z)"); },
       winerr::kFileNotFound},
      {"read a folder", [&](FileSystem& f) { f.ReadAll(folder); }, winerr::kAccessDenied},
      {"path leaving the share", [&](FileSystem& f) { f.Stat(kYedek + R"(\..\misafir\x)"); },
       winerr::kInvalidName},
      {"server name with account part",
       [&](FileSystem& f) { f.Stat(R"(\\kim@127.0.0.1\yedek\x)"); }, winerr::kInvalidName},
      {"no share", [&](FileSystem& f) { f.Stat(R"(\\127.0.0.1)"); }, winerr::kBadNetPath},
      {"server name that does not resolve",
       [&](FileSystem& f) { f.Stat(R"(\\sunucu-yok.invalid\yedek\x)"); }, winerr::kBadNetPath},
      {"access list onto a share",
       [&](FileSystem& f) { f.CopyAccessList(folder, folder); }, winerr::kNotSupported},
      {"rename between a share and a drive",
       [&](FileSystem& f) { f.Rename(folder + R"(\x)", R"(C:\tmp\x)"); },
       winerr::kNotSameDevice},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf([&] { c.call(files_); }), c.code) << c.what;
  // Stat reports a missing path as not existing and does not throw.
  EXPECT_FALSE(files_.Stat(folder + R"(\yok\x)").exists);
}

TEST_F(SmbFileSystemTest, ReplaceKeepsTheOldContentOrPutsItBack) {
  shares_.Connect(kYedek, kUser, kPassword);
  const std::string dir = kYedek + R"(\degistir)";
  files_.CreateDirectories(dir);
  const std::string store = dir + R"(\jobs.xml)";
  const std::string fresh = dir + R"(\jobs.xml.new)";
  const std::string backup = dir + R"(\jobs.xml.bak)";

  WriteNew(files_, store, "v1");
  WriteNew(files_, fresh, "v2");
  // Replace puts the new content in place, moves the old content into the backup and removes the
  // replacement file.
  files_.Replace(store, fresh, backup);
  EXPECT_EQ(files_.ReadAll(store), "v2");
  EXPECT_EQ(files_.ReadAll(backup), "v1");
  EXPECT_FALSE(files_.Exists(fresh));

  WriteNew(files_, fresh, "v3");
  files_.Replace(store, fresh, backup);  // an older backup is replaced
  EXPECT_EQ(files_.ReadAll(store), "v3");
  EXPECT_EQ(files_.ReadAll(backup), "v2");

  WriteNew(files_, fresh, "v4");
  // An empty backup name discards the old content. Only the store and the earlier backup remain,
  // so the folder lists 2 entries.
  files_.Replace(store, fresh, "");
  EXPECT_EQ(files_.ReadAll(store), "v4");
  EXPECT_EQ(files_.List(dir).size(), 2u);  // no temporary left behind

  // A missing replacement changes nothing.
  EXPECT_EQ(CodeOf([&] { files_.Replace(store, fresh, backup); }), winerr::kFileNotFound);
  EXPECT_EQ(files_.ReadAll(store), "v4");
  EXPECT_EQ(files_.ReadAll(backup), "v2");
}

TEST_F(SmbFileSystemTest, FreeSpaceIsTheServersVolume) {
  shares_.Connect(kYedek, kUser, kPassword);
  auto free = files_.FreeSpace(kYedek);
  ASSERT_TRUE(free.has_value());
  struct statvfs host {};
  ASSERT_EQ(::statvfs(server_->Folder("yedek").c_str(), &host), 0);
  // The bytes that unprivileged users can still write on the server's own disk.
  const double expected = static_cast<double>(host.f_bavail) * host.f_frsize;
  // The two readings may differ by up to 256 MiB.
  EXPECT_NEAR(static_cast<double>(*free), expected, 256.0 * 1024 * 1024);
}

TEST_F(SmbFileSystemTest, ConnectReportsWhyAShareWasRefused) {
  struct Case {
    std::string root, user, password;
    int code;
  };
  const Case cases[] = {
      {kYedek, kUser, "yanlış", winerr::kLogonFailure},
      // The server maps an unknown account to its guest, whom the share refuses.
      {kYedek, "olmayan-kullanici", "x", winerr::kAccessDenied},
      {R"(\\127.0.0.1\olmayan)", kUser, kPassword, winerr::kBadNetName},
      {R"(\\127.0.0.1\kapali)", kUser, kPassword, winerr::kAccessDenied},
      {R"(\\127.0.0.2\yedek)", kUser, kPassword, winerr::kBadNetPath},
      {R"(\\sunucu-yok.invalid\yedek)", kUser, kPassword, winerr::kBadNetPath},
  };
  for (const auto& c : cases) {
    int code = CodeOf([&] { shares_.Connect(c.root, c.user, c.password); });
    EXPECT_EQ(code, c.code) << c.root << " " << c.user;
  }
  // None of them was recorded: the right account still connects.
  shares_.Connect(kYedek, kUser, kPassword);
  EXPECT_TRUE(files_.Stat(kYedek).isDirectory);
}

TEST_F(SmbFileSystemTest, OneAccountPerServerInAProcess) {
  shares_.Connect(kYedek, kUser, kPassword);
  shares_.Connect(kYedek, kUser, kPassword);  // the same account again is fine
  // A different account for the same server clashes even on another share.
  EXPECT_EQ(CodeOf([&] { shares_.Connect(kMisafir, "baska", "parola"); }),
            winerr::kSessionCredentialConflict);
  shares_.Disconnect(kYedek);
  // Without the account the share refuses the process's own (guest) identity.
  EXPECT_EQ(CodeOf([&] { files_.List(kYedek); }), winerr::kAccessDenied);
  // After the disconnect, the server accepts another account.
  EXPECT_EQ(CodeOf([&] { shares_.Connect(kMisafir, "baska", "parola"); }), 0);
}

TEST_F(SmbFileSystemTest, SharesAreReachedAgainAfterTheServerRestarts) {
  shares_.Connect(kYedek, kUser, kPassword);
  const std::string folders[] = {kYedek + R"(\kalici)", kMisafir + R"(\kalici)"};
  for (const auto& folder : folders) files_.CreateDirectories(folder);
  // Restarting the server drops every connection the process held.
  server_->Stop();
  server_->Start();
  // The cached connections died with the old server; the next calls
  // reconnect (with the share's account where it has one) instead of
  // failing with 64.
  for (const auto& folder : folders) {
    EXPECT_TRUE(files_.Stat(folder).isDirectory) << folder;
    files_.RemoveDirectory(folder);
  }
}

// No Connect is needed: the guest share lets the process in with its own identity.
TEST_F(SmbFileSystemTest, GuestShareNeedsNoAccount) {
  const std::string path = kMisafir + R"(\konuk\not.txt)";
  files_.CreateDirectories(kMisafir + R"(\konuk)");
  WriteNew(files_, path, "misafir yazdı");
  EXPECT_EQ(files_.ReadAll(path), "misafir yazdı");
  files_.Delete(path);
  files_.RemoveDirectory(kMisafir + R"(\konuk)");
  EXPECT_FALSE(files_.Exists(kMisafir + R"(\konuk)"));
}

// A line of /proc/self/maps naming the library file means the SMB client is loaded in this
// process.
bool ClientMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(kSmbLibraryFile) != std::string::npos) return true;
  }
  return false;
}

// The console loads the client on another thread while it asks for the
// password. The loading sends nothing, and the calls after it, on this
// thread, connect and work as if they had loaded the client themselves.
TEST_F(SmbFileSystemTest, AClientLoadedAheadOnAnotherThreadServesTheCallsAfterIt) {
  // Once loaded, the client stays mapped for the rest of the process, so only the first test to
  // load it can check the loading.
  if (ClientMapped()) GTEST_SKIP() << "an earlier test of this process loaded the client";
  // The thread is joined before any check, so the loading has finished.
  std::thread([this] { shares_.Prepare(); }).join();
  EXPECT_TRUE(ClientMapped());
  // Loading alone made no client calls.
  for (const SmbCallCount& count : SmbCallCounts()) EXPECT_EQ(count.calls, 0u) << count.function;

  shares_.Connect(kYedek, kUser, kPassword);
  const std::string path = kYedek + R"(\önceden\not.txt)";
  files_.CreateDirectories(kYedek + R"(\önceden)");
  WriteNew(files_, path, "hazır");
  EXPECT_EQ(files_.ReadAll(path), "hazır");
}

}  // namespace
}  // namespace zeva::platform::linux_impl
