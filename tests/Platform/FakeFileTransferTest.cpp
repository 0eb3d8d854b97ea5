/*
 * Tests the fake file system that copy code runs against. It covers readers that outlive writes,
 * renames and deletes; share-mode refusals; Windows codes for missing paths; per-volume times,
 * free space and access lists; and one-shot injected faults. The two ReadThrough helpers drain a
 * file in small chunks and turn a thrown ZevaError into a code, so bytes read and stop code are
 * checked together.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ErrorCode.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::platform::fake {
namespace {

using ::zeva::platform::testing::CodeOf;

// What a copy loop gets from a file: the bytes read and the code it stopped with.
struct ReadOutcome {
  std::string data;
  int code = winerr::kNone;
};

// Reads until Read returns 0. If Read throws, the bytes appended so far are kept and the code is
// recorded, so a partial copy can be checked. With chunk 4 and a fault after 6 bytes, the fault
// case below expects "ABCDEF": the fake hands over the last two bytes before throwing.
ReadOutcome ReadThrough(ReadableFile& file, size_t chunk = 4) {
  ReadOutcome outcome;
  try {
    std::string buffer(chunk, '\0');
    while (size_t got = file.Read(buffer.data(), chunk)) outcome.data.append(buffer, 0, got);
  } catch (const ZevaError& e) {
    outcome.code = e.code();
  }
  return outcome;
}

// A failure in OpenRead gives empty data with its code, unlike a failure during reading, which
// keeps what was read.
ReadOutcome ReadThrough(FakeFileSystem& fs, const std::string& path) {
  try {
    auto file = fs.OpenRead(path);
    return ReadThrough(*file);
  } catch (const ZevaError& e) {
    return ReadOutcome{"", e.code()};
  }
}

class FakeFileTransferTest : public ::testing::Test {
 protected:
  FakeEnv env;
  FakeFileSystem& fs = env.files;
};

TEST_F(FakeFileTransferTest, ReaderKeepsItsFileWhileOthersWriteRenameAndDeleteIt) {
  fs.PutFile("C:\\Veri\\rapor.docx", "01234567");
  auto reader = fs.OpenRead("C:\\Veri\\rapor.docx");
  // Lowercase drive letter, forward slashes and other name case still open the same file, as the
  // count of 2 shows.
  auto second = fs.OpenRead("c:/veri/RAPOR.docx");
  EXPECT_EQ(fs.OpenReaders("C:\\Veri\\rapor.docx"), 2);
  char buffer[4];
  ASSERT_EQ(reader->Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");

  fs.PutFile("C:\\Veri\\rapor.docx", "0123456789AB");  // written in place: the reader sees it
  fs.Rename("C:\\Veri\\rapor.docx", "C:\\Veri\\eski.docx");
  fs.Delete("C:\\Veri\\eski.docx");
  // The reader, at offset 4 after its first Read, continues into the rewritten 12-byte content
  // although the name was renamed and deleted.
  EXPECT_EQ(ReadThrough(*reader).data, "456789AB");
  second->Seek(10);
  EXPECT_EQ(ReadThrough(*second).data, "AB");

  reader.reset();
  second.reset();
  // The count reaches 0 once both handles are destroyed, even when looked up under the name that
  // was renamed away.
  EXPECT_EQ(fs.OpenReaders("C:\\Veri\\rapor.docx"), 0);
}

TEST_F(FakeFileTransferTest, FilesHeldForWritingCannotBeOpenedForReading) {
  fs.PutFile("C:\\Hedef\\a.bin.part", "abc");
  auto created = fs.CreateNew("C:\\Hedef\\b.bin.part");
  auto appending = fs.OpenAppend("C:\\Hedef\\a.bin.part");
  for (const char* path : {"C:\\Hedef\\a.bin.part", "C:\\Hedef\\b.bin.part"}) {
    // A file held by CreateNew or OpenAppend refuses readers, a second appender and time changes
    // with a sharing violation until the writer closes.
    EXPECT_EQ(CodeOf([&] { fs.OpenRead(path); }), winerr::kSharingViolation) << path;
    EXPECT_EQ(CodeOf([&] { fs.OpenAppend(path); }), winerr::kSharingViolation) << path;
    EXPECT_EQ(CodeOf([&] { fs.SetLastWriteTime(path, 1); }), winerr::kSharingViolation) << path;
  }
  appending->Write("def");
  appending->Close();
  // After Close the lock is gone and the appended bytes follow the old ones: "abc" + "def".
  EXPECT_EQ(ReadThrough(fs, "C:\\Hedef\\a.bin.part").data, "abcdef");

  fs.CreateDirectories("C:\\Hedef\\alt");
  struct Case {
    const char* what;
    std::function<void()> operation;
    int code;
  } cases[] = {
      {"append to a missing file", [&] { fs.OpenAppend("C:\\Hedef\\yok"); }, winerr::kFileNotFound},
      {"append below a missing folder", [&] { fs.OpenAppend("C:\\Yok\\a"); },
       winerr::kPathNotFound},
      {"append to a folder", [&] { fs.OpenAppend("C:\\Hedef\\alt"); }, winerr::kAccessDenied},
      {"read a missing file", [&] { fs.OpenRead("C:\\Hedef\\yok"); }, winerr::kFileNotFound},
      {"read a folder", [&] { fs.OpenRead("C:\\Hedef\\alt"); }, winerr::kAccessDenied},
      {"time of a missing file", [&] { fs.SetLastWriteTime("C:\\Hedef\\yok", 1); },
       winerr::kFileNotFound},
      {"free space of a missing folder", [&] { fs.FreeSpace("C:\\Yok"); }, winerr::kPathNotFound},
      {"free space of a missing drive", [&] { fs.FreeSpace("Q:\\"); }, winerr::kPathNotFound},
  };
  // Missing file gives kFileNotFound, missing parent folder or drive kPathNotFound, and a folder
  // used as a file kAccessDenied.
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.operation), c.code) << c.what;
}

TEST_F(FakeFileTransferTest, TimesFreeSpaceAndAccessListsFollowTheVolumeSettings) {
  fs.AddDrive("D:");
  fs.AddDrive("E:");
  fs.AddShare("\\\\nas\\yedek");
  fs.PutFile("D:\\kaynak.txt", "k");
  fs.PutFile("C:\\hedef.txt", "h");
  fs.PutFile("E:\\hedef.txt", "h");
  fs.SetSecurity("D:\\kaynak.txt", "yalnızca muhasebe");

  // The extra 1234567 ticks give a sub-second part, and exact equality after Stat shows the fake
  // stores times unrounded.
  Ticks when = FromCivil(2025, 6, 1, 8, 30, 15) + 1234567;
  fs.SetLastWriteTime("C:\\hedef.txt", when);
  EXPECT_EQ(fs.Stat("C:\\hedef.txt").lastWriteUtc, when);

  fs.SetFreeSpace("D:", 4096);
  fs.SetFreeSpace("\\\\nas\\yedek", std::nullopt);
  // C: has no free-space setting, so this is the fake's default.
  EXPECT_EQ(fs.FreeSpace("C:\\Temp"), int64_t{1} << 40);
  EXPECT_EQ(fs.FreeSpace("D:\\"), 4096);
  // nullopt means unknown free space; the share is found despite the different case.
  EXPECT_EQ(fs.FreeSpace("\\\\NAS\\Yedek"), std::nullopt);

  fs.CopyAccessList("D:\\kaynak.txt", "C:\\hedef.txt");
  EXPECT_EQ(fs.Security("C:\\hedef.txt"), "yalnızca muhasebe");
  fs.SetStoresAccessLists("E:", false);
  // A volume set not to store access lists throws kNotSupported and leaves the target's security
  // empty; re-enabling lets the same copy succeed.
  EXPECT_EQ(CodeOf([&] { fs.CopyAccessList("D:\\kaynak.txt", "E:\\hedef.txt"); }),
            winerr::kNotSupported);
  EXPECT_EQ(fs.Security("E:\\hedef.txt"), "");
  fs.SetStoresAccessLists("E:", true);
  fs.CopyAccessList("D:\\kaynak.txt", "E:\\hedef.txt");
  EXPECT_EQ(fs.Security("E:\\hedef.txt"), "yalnızca muhasebe");
}

// Each fault a copy test needs, shown on a fresh file system.
TEST(FakeFileTransferFaults, EachInjectedFaultHitsAsDescribed) {
  const std::string source = "C:\\Veri\\disk.vhdx";
  const std::string part = "C:\\Hedef\\disk.vhdx.part";
  // Each case folds its results into one string, with codes as decimal numbers, so the expected
  // strings depend on the winerr values.
  struct Case {
    const char* what;
    std::function<void(FakeFileSystem&)> arrange;
    std::function<std::string(FakeFileSystem&)> act;
    std::string expected;
  } cases[] = {
      {"network drop after 6 bytes, next open reads all",
       [&](FakeFileSystem& fs) { fs.FailReadAfter("*.VHDX", 6, winerr::kNetNameDeleted); },
       [&](FakeFileSystem& fs) {
         // The fault fires once: the first open stops after 6 bytes, the second reads all 10.
         // "*.VHDX" matches "disk.vhdx" despite case.
         ReadOutcome first = ReadThrough(fs, source);
         ReadOutcome second = ReadThrough(fs, source);
         return first.data + "|" + std::to_string(first.code) + "|" + second.data + "|" +
                std::to_string(second.code);
       },
       "ABCDEF|64|ABCDEFGHIJ|0"},
      {"locked source twice, then free",
       [&](FakeFileSystem& fs) {
         // Count 2 fails the next two opens; the third succeeds.
         fs.FailNext(FsOp::kOpenRead, source, winerr::kSharingViolation, 2);
       },
       [&](FakeFileSystem& fs) {
         std::string codes;
         for (int i = 0; i < 3; ++i) codes += std::to_string(ReadThrough(fs, source).code) + ",";
         return codes;
       },
       "32,32,0,"},
      {"failed read call through FailNext",
       [&](FakeFileSystem& fs) { fs.FailNext(FsOp::kRead, source, winerr::kIoDevice); },
       [&](FakeFileSystem& fs) { return std::to_string(ReadThrough(fs, source).code); }, "1117"},
      {"rename of the finished part refused once",
       [&](FakeFileSystem& fs) {
         fs.PutFile(part, "x");
         // The first Rename uses up the fault, so the retry succeeds.
         fs.FailNext(FsOp::kRename, "*.part", winerr::kAccessDenied);
       },
       [&](FakeFileSystem& fs) {
         int first = CodeOf([&] { fs.Rename(part, "C:\\Hedef\\disk.vhdx"); });
         int second = CodeOf([&] { fs.Rename(part, "C:\\Hedef\\disk.vhdx"); });
         return std::to_string(first) + "," + std::to_string(second);
       },
       "5,0"},
      {"replace of the old copy refused once",
       [&](FakeFileSystem& fs) {
         fs.PutFile(part, "x");
         fs.PutFile("C:\\Hedef\\disk.vhdx", "old");
         fs.FailNext(FsOp::kReplace, "C:\\Hedef\\disk.vhdx", winerr::kSharingViolation);
       },
       [&](FakeFileSystem& fs) {
         int code = CodeOf([&] { fs.Replace("C:\\Hedef\\disk.vhdx", part, ""); });
         return std::to_string(code) + "," + fs.Content("C:\\Hedef\\disk.vhdx");
       },
       "32,old"},
      {"disk full while a resumed transfer appends",
       [&](FakeFileSystem& fs) {
         fs.PutFile(part, "ABC");
         // Write throws past the 2-byte limit but keeps the bytes within it: "ABC" plus "DE" gives
         // "ABCDE".
         fs.SetDiskFullAfter(2);
       },
       [&](FakeFileSystem& fs) {
         auto file = fs.OpenAppend(part);
         int code = CodeOf([&] { file->Write("DEFG"); });
         file->Close();
         return std::to_string(code) + "," + fs.Content(part);
       },
       "112,ABCDE"},
      {"source changed while it is read",
       [&](FakeFileSystem& fs) {
         // The hook runs before each read. At offset 4 it rewrites the source to 14 bytes, so the
         // reader, holding "ABCD", continues from offset 4 in the new content.
         fs.SetReadHook([&fs, &source](const std::string& path, int64_t offset, size_t) {
           if (offset == 4) fs.PutFile(source, "abcdefghijklmn");
           EXPECT_EQ(path, source);
         });
       },
       [&](FakeFileSystem& fs) {
         std::string data = ReadThrough(fs, source).data;
         return data + "," + std::to_string(fs.Stat(source).size);
       },
       "ABCDefghijklmn,14"},
  };
  // A fresh FakeEnv per case, holding the 10-byte source and the target folder, keeps an unused
  // fault from reaching the next case.
  for (const auto& c : cases) {
    FakeEnv env;
    env.files.PutFile(source, "ABCDEFGHIJ");
    env.files.CreateDirectories("C:\\Hedef");
    c.arrange(env.files);
    EXPECT_EQ(c.act(env.files), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zeva::platform::fake
