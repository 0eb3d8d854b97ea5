/*
 * Tests the in-memory file system in FakeEnv that the operation tests rely on. It treats
 * differently spelled Windows path forms as the same file regardless of case, and fails each
 * operation with the Windows code it would get. A file from CreateNew is held unshared until it is
 * closed. Replace keeps a backup and hands over the security. Faults are matched by operation and
 * path pattern with a count, and a byte limit stands in for a full disk. Files take their write
 * time from the env's clock.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ErrorCode.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {

using ::zeva::platform::testing::CodeOf;

class FakeFileSystemTest : public ::testing::Test {
 protected:
  FakeEnv env;
  // fs is declared after env, so it refers to an env that is already constructed.
  FakeFileSystem& fs = env.files;
};

TEST_F(FakeFileSystemTest, PathFormsNameTheSameFileWithoutRegardToCase) {
  fs.PutFile("C:\\Veri\\Şube\\Dosya.txt", "içerik");
  for (const char* form : {"c:\\veri\\şube\\dosya.TXT", "C:/VERI/ŞUBE/dosya.txt",
                           "\\\\?\\C:\\Veri\\Şube\\Dosya.txt", "C:\\Veri\\.\\x\\..\\Şube\\\\Dosya.txt"}) {
    EXPECT_EQ(fs.ReadAll(form), "içerik") << form;
    EXPECT_TRUE(fs.Exists(form)) << form;
  }
  std::vector<DirEntry> entries = fs.List("c:\\VERI\\şube");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Dosya.txt");
  EXPECT_EQ(entries[0].info.size, 7);
  EXPECT_EQ(entries[0].info.lastWriteUtc, env.clock.UtcNow());
}

// Some codes differ from what the names suggest. Reading or deleting a folder gives access denied.
// A relative path or a '|' gives an invalid name, and an unregistered share gives a bad net path.
// A name below a file gives path-not-found for CreateNew but already-exists for CreateDirectories.
TEST_F(FakeFileSystemTest, OperationsFailWithTheWindowsCodes) {
  fs.PutFile("C:\\d\\f.txt", "x");
  fs.AddShare("\\\\nas\\yedek");
  struct Case {
    const char* what;
    std::function<void()> operation;
    int code;
  } cases[] = {
      {"read missing file", [&] { fs.ReadAll("C:\\d\\yok.txt"); }, winerr::kFileNotFound},
      {"read below missing folder", [&] { fs.ReadAll("C:\\yok\\f.txt"); }, winerr::kPathNotFound},
      {"read a folder", [&] { fs.ReadAll("C:\\d"); }, winerr::kAccessDenied},
      {"create existing", [&] { fs.CreateNew("C:\\D\\F.TXT"); }, winerr::kFileExists},
      {"create without parent", [&] { fs.CreateNew("C:\\yok\\g"); }, winerr::kPathNotFound},
      {"create below a file", [&] { fs.CreateNew("C:\\d\\f.txt\\g"); }, winerr::kPathNotFound},
      {"rename onto existing", [&] { fs.Rename("C:\\d", "C:\\ProgramData"); },
       winerr::kAlreadyExists},
      {"rename missing", [&] { fs.Rename("C:\\d\\yok", "C:\\d\\g"); }, winerr::kFileNotFound},
      {"delete missing", [&] { fs.Delete("C:\\d\\yok"); }, winerr::kFileNotFound},
      {"delete a folder", [&] { fs.Delete("C:\\d"); }, winerr::kAccessDenied},
      {"remove non-empty folder", [&] { fs.RemoveDirectory("C:\\d"); }, winerr::kDirNotEmpty},
      {"list missing folder", [&] { fs.List("C:\\yok"); }, winerr::kPathNotFound},
      {"folder over a file", [&] { fs.CreateDirectories("C:\\d\\f.txt\\alt"); },
       winerr::kAlreadyExists},
      {"missing drive", [&] { fs.CreateDirectories("E:\\x"); }, winerr::kPathNotFound},
      {"unknown share", [&] { fs.Stat("\\\\server\\share\\x"); }, winerr::kBadNetPath},
      {"relative path", [&] { fs.Stat("veri\\x"); }, winerr::kInvalidName},
      {"invalid character", [&] { fs.CreateNew("C:\\d\\a|b"); }, winerr::kInvalidName},
      {"replace missing", [&] { fs.Replace("C:\\d\\yok", "C:\\d\\f.txt", ""); },
       winerr::kFileNotFound},
      {"append to a folder", [&] { fs.AppendExclusive("C:\\d", "x"); }, winerr::kAccessDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.operation), c.code) << c.what;
  // None of the failed operations changed f.txt.
  EXPECT_EQ(fs.ReadAll("C:\\d\\f.txt"), "x");
  EXPECT_EQ(CodeOf([&] { fs.PutFile("\\\\?\\UNC\\NAS\\Yedek\\a\\b.txt", "s"); }), 0);
  EXPECT_EQ(fs.ReadAll("\\\\nas\\yedek\\A\\B.txt"), "s");
}

// While the CreateNew handle is open, every other access to the file gives a sharing violation,
// and renaming its folder gives access denied. After Close, writing through the handle gives an
// invalid handle, and the content written so far stays.
TEST_F(FakeFileSystemTest, CreateNewHoldsTheFileUnsharedUntilClosed) {
  auto file = fs.CreateNew("C:\\Temp\\yeni.tmp");
  file->Write("abc");
  EXPECT_EQ(fs.Stat("C:\\Temp\\yeni.tmp").size, 3);
  for (auto op : std::vector<std::function<void()>>{
           [&] { fs.ReadAll("C:\\Temp\\yeni.tmp"); },
           [&] { fs.AppendExclusive("C:\\Temp\\yeni.tmp", "x"); },
           [&] { fs.Delete("C:\\Temp\\yeni.tmp"); },
           [&] { fs.Rename("C:\\Temp\\yeni.tmp", "C:\\Temp\\b"); }})
    EXPECT_EQ(CodeOf(op), winerr::kSharingViolation);
  EXPECT_EQ(CodeOf([&] { fs.Rename("C:\\Temp", "C:\\Temp2"); }), winerr::kAccessDenied);
  file->Close();
  EXPECT_EQ(CodeOf([&] { file->Write("x"); }), winerr::kInvalidHandle);
  EXPECT_EQ(fs.ReadAll("C:\\Temp\\yeni.tmp"), "abc");

  auto dropped = fs.CreateNew("C:\\Temp\\bırakılan");
  dropped.reset();  // destruction closes
  // This Delete succeeds only because resetting the pointer released the handle.
  fs.Delete("C:\\Temp\\bırakılan");
}

// Replace moves the new content in and keeps the old file's security. The old content overwrites
// the existing backup, and the replacement file is removed.
TEST_F(FakeFileSystemTest, ReplaceKeepsTheOldContentAsBackupAndHandsOverSecurity) {
  fs.PutFile("C:\\d\\store.xml", "eski");
  fs.SetSecurity("C:\\d\\store.xml", "kısıtlı");
  fs.PutFile("C:\\d\\store.xml.previous", "daha eski");
  fs.PutFile("C:\\d\\new.tmp", "yeni");
  fs.Replace("C:\\d\\store.xml", "C:\\d\\new.tmp", "C:\\d\\store.xml.previous");
  EXPECT_EQ(fs.ReadAll("C:\\d\\store.xml"), "yeni");
  EXPECT_EQ(fs.Security("C:\\d\\store.xml"), "kısıtlı");
  EXPECT_EQ(fs.ReadAll("C:\\d\\store.xml.previous"), "eski");
  EXPECT_FALSE(fs.Exists("C:\\d\\new.tmp"));

  fs.PutFile("C:\\d\\a", "1");
  fs.Rename("C:\\d", "C:\\e");
  EXPECT_EQ(fs.ReadAll("C:\\e\\a"), "1");
  EXPECT_FALSE(fs.Exists("C:\\d"));
  // The rename moved the whole tree, so its three files (store.xml, store.xml.previous and a) are
  // now below C:\e.
  EXPECT_EQ(fs.FilesBelow("C:\\e").size(), 3u);
}

TEST_F(FakeFileSystemTest, FaultsHitTheNamedOperationOnMatchingPathsTheGivenNumberOfTimes) {
  fs.PutFile("C:\\d\\a.xml", "a");
  // The pattern uses forward slashes and different case, yet it matches C:\d\a.xml. The count of 2
  // lets the third read succeed.
  fs.FailNext(FsOp::kReadAll, "c:/D/*.xml", winerr::kNetNameDeleted, 2);
  // The empty pattern matched this path, and the fault stays in place across calls until
  // ClearFaults.
  fs.FailAlways(FsOp::kDelete, "", winerr::kAccessDenied);
  EXPECT_EQ(CodeOf([&] { fs.ReadAll("C:\\d\\a.xml"); }), winerr::kNetNameDeleted);
  EXPECT_EQ(CodeOf([&] { fs.ReadAll("C:\\d\\a.xml"); }), winerr::kNetNameDeleted);
  EXPECT_EQ(fs.ReadAll("C:\\d\\a.xml"), "a");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(CodeOf([&] { fs.Delete("C:\\d\\a.xml"); }), winerr::kAccessDenied);
  fs.ClearFaults();
  fs.Delete("C:\\d\\a.xml");

  fs.FailNext(FsOp::kRename, "*\\target", winerr::kAccessDenied);  // matches either path
  fs.PutFile("C:\\d\\source", "s");
  EXPECT_EQ(CodeOf([&] { fs.Rename("C:\\d\\source", "C:\\d\\target"); }), winerr::kAccessDenied);
  // The failed rename left the source where it was.
  EXPECT_TRUE(fs.Exists("C:\\d\\source"));
}

// The limit covers all writes together. "abc" fits, "defg" stores only "de" and then fails, and
// any later append fails at once, so 5 bytes are written in total.
TEST_F(FakeFileSystemTest, DiskFullAfterTheGivenBytesStoresWhatFits) {
  fs.SetDiskFullAfter(5);
  auto file = fs.CreateNew("C:\\Temp\\büyük");
  file->Write("abc");
  EXPECT_EQ(CodeOf([&] { file->Write("defg"); }), winerr::kDiskFull);
  EXPECT_EQ(CodeOf([&] { fs.AppendExclusive("C:\\Temp\\log", "x"); }), winerr::kDiskFull);
  file->Close();
  EXPECT_EQ(fs.ReadAll("C:\\Temp\\büyük"), "abcde");
  EXPECT_EQ(fs.BytesWritten(), 5);
}

}  // namespace
}  // namespace zeva::platform::fake
