// The skip decision, the checks before the first byte, and what a copied file
// leaves behind.

#include <gmock/gmock.h>

#include "Common/FileOps.h"
#include "TransferFixture.h"

namespace zeva::EnterpriseBackup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A case gives the conflict mode, whether hash comparison is on, and the destination's content. It
// also gives the destination's time as an offset from the source time and whether the file must be
// skipped.
struct SkipCase {
  const char* name;
  ConflictMode mode;
  bool compareHash;
  std::string destContent;
  Ticks destTimeOffset;
  bool skipped;
};

class SkipDecisionTest : public TransferTest, public ::testing::WithParamInterface<SkipCase> {};

// Both outcomes produce exactly one report row and no error. A skip must leave the destination's
// content untouched.
TEST_P(SkipDecisionTest, SkipsOrCopiesAndWritesOneRow) {
  const SkipCase& c = GetParam();
  job.ConflictMode = c.mode;
  job.CompareHash = c.compareHash;
  PutSource("kaynak-icerik");
  PutDest(c.destContent, kSourceTime + c.destTimeOffset);

  Copy();

  EXPECT_EQ(result.Skipped, c.skipped ? 1 : 0);
  EXPECT_EQ(result.Copied, c.skipped ? 0 : 1);
  EXPECT_EQ(result.Errors, 0);
  EXPECT_EQ(DestContent(), c.skipped ? c.destContent : "kaynak-icerik");
  ASSERT_EQ(ReportRows().size(), 1u);
  EXPECT_THAT(ReportRows()[0], HasSubstr(c.skipped ? "\"ATLANDI\"" : "\"BAŞARILI\""));
}

// Two seconds apart counts as unchanged and three seconds as changed, so the time tolerance is at
// least 2 s and under 3 s. With hashing on, equal size and time with different letters are still
// copied. SkipExisting leaves even a day-older, different copy in place, while OverwriteAlways
// copies identical content.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkipDecisionTest,
    ::testing::Values(
        SkipCase{"TwoSecondsApartIsUnchanged", ConflictMode::ChangedOnly, false, "kaynak-icerik",
                 2 * kTicksPerSecond, true},
        SkipCase{"ThreeSecondsApartIsChanged", ConflictMode::ChangedOnly, false, "kaynak-icerik",
                 -3 * kTicksPerSecond, false},
        SkipCase{"OtherSizeIsChanged", ConflictMode::ChangedOnly, false, "kısa", 0, false},
        SkipCase{"HashSeesContentBehindEqualSizeAndTime", ConflictMode::ChangedOnly, true,
                 "KAYNAK-ICERIK", 0, false},
        SkipCase{"HashOfEqualContentSkips", ConflictMode::ChangedOnly, true, "kaynak-icerik", 0, true},
        SkipCase{"SkipExistingLeavesChangedCopy", ConflictMode::SkipExisting, false, "eski başka",
                 -kTicksPerDay, true},
        SkipCase{"OverwriteAlwaysCopiesUnchanged", ConflictMode::OverwriteAlways, false,
                 "kaynak-icerik", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The copy must take the source's last-write time, and the report must carry the source's SHA-256.
// Both work files must be removed, progress must end at the full size, and nothing may be logged
// on success.
TEST_F(TransferTest, CopiedFileIsCompleteDatedAndReportedWithItsDigest) {
  const std::string content = Pattern(3 * kMiB + 17);
  PutSource(content);

  Copy();

  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(DestContent(), content);
  EXPECT_EQ(env.files.Stat(kDest).lastWriteUtc, kSourceTime);
  EXPECT_THAT(ReportRows(), ElementsAre("\"a.txt\",\"BAŞARILI\",\"SHA-256=" +
                                        FileOps::Sha256File(kSource) + "\",\"\""));
  EXPECT_FALSE(Exists(Work().part));
  EXPECT_FALSE(Exists(Work().meta));
  EXPECT_EQ(progress->CurrentBytes, content.size());
  EXPECT_EQ(progress->CurrentTotal, content.size());
  EXPECT_THAT(LogText(), IsEmpty());
}

// With verification off, the digest field carries the word kapalı in place of a digest.
TEST_F(TransferTest, WithoutVerificationTheDigestIsReportedOff) {
  job.VerifyAfterCopy = false;
  PutSource("veri");

  Copy();

  EXPECT_THAT(ReportRows(), ElementsAre("\"a.txt\",\"BAŞARILI\",\"SHA-256=kapalı\",\"\""));
}

// The missing folders between the destination root and the file are created. The report names the
// file by its path relative to the source root.
TEST_F(TransferTest, FileInSubfolderGetsItsFolderCreated) {
  const std::string source = "\\\\?\\C:\\kaynak\\alt\\iç\\b.txt";
  env.files.PutFile(source, "b");

  Copy(source);

  EXPECT_EQ(env.files.Content("D:\\hedef\\alt\\iç\\b.txt"), "b");
  EXPECT_THAT(ReportRows()[0], HasSubstr("\"alt\\iç\\b.txt\",\"BAŞARILI\""));
}

// linkPath is the entry marked as a link in the fake. messagePath is the long-path form expected
// in the error message.
struct LinkCase {
  const char* name;
  const char* linkPath;
  const char* messagePath;
};

class LinkAtDestinationTest : public TransferTest, public ::testing::WithParamInterface<LinkCase> {};

// A link on the destination's folder or on the file itself fails the file at once, with no waits,
// and leaves the old content behind it untouched.
TEST_P(LinkAtDestinationTest, FailsWithoutAttemptsAndLeavesTheLinkAlone) {
  env.files.PutFile("D:\\hedef\\alt\\a.txt", "eski kopya");
  env.files.PutFile("C:\\kaynak\\alt\\a.txt", "yeni");
  env.files.SetLink(GetParam().linkPath, true);

  Copy("\\\\?\\C:\\kaynak\\alt\\a.txt");

  EXPECT_EQ(result.Errors, 1);
  EXPECT_THAT(env.clock.Sleeps(), IsEmpty());
  EXPECT_EQ(env.files.Content("D:\\hedef\\alt\\a.txt"), "eski kopya");
  const std::string message =
      std::string("Bağlantı / junction / reparse-point güvenlik nedeniyle atlandı: ") +
      GetParam().messagePath;
  EXPECT_THAT(ReportRows(),
              ElementsAre("\"alt\\a.txt\",\"HATA\",\"DOSYA_HATASI: " + message + "\",\"\""));
  EXPECT_THAT(LogText(), HasSubstr("DOSYA_HATASI: alt\\a.txt | " + message));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkAtDestinationTest,
    ::testing::Values(LinkCase{"Folder", "D:\\hedef\\alt", "\\\\?\\D:\\hedef\\alt"},
                      LinkCase{"File", "D:\\hedef\\alt\\a.txt", "\\\\?\\D:\\hedef\\alt\\a.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty freeBytes means the volume reports no free-space figure.
struct FreeSpaceCase {
  const char* name;
  std::optional<int64_t> freeBytes;
  bool copied;
};

class FreeSpaceTest : public TransferTest, public ::testing::WithParamInterface<FreeSpaceCase> {};

// A refused file fails before any byte is written. It leaves no work files, runs no waits and
// keeps the old copy.
TEST_P(FreeSpaceTest, NeedsTheFullSizePlusMarginBeforeAnyByte) {
  const std::string content = Pattern(2 * kMiB);
  PutSource(content);
  PutDest("eski kopya", kSourceTime - kTicksPerDay);
  env.files.SetFreeSpace("D:", GetParam().freeBytes);

  Copy();

  EXPECT_EQ(result.Copied, GetParam().copied ? 1 : 0);
  EXPECT_EQ(result.Errors, GetParam().copied ? 0 : 1);
  if (GetParam().copied) return;
  EXPECT_EQ(DestContent(), "eski kopya");
  EXPECT_FALSE(Exists(Work().part));
  EXPECT_FALSE(Exists(Work().meta));
  EXPECT_THAT(env.clock.Sleeps(), IsEmpty());
  EXPECT_THAT(ReportRows()[0],
              HasSubstr("\"DOSYA_HATASI: Hedefte yeterli boş alan yok (güvenlik payı: 16 MB).\""));
}

// The file needs its size plus kFreeSpaceMargin: one byte less is refused and exactly that much
// passes. A volume that reports no figure is not blocked.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreeSpaceTest,
    ::testing::Values(FreeSpaceCase{"OneByteShort", 2 * kMiB + kFreeSpaceMargin - 1, false},
                      FreeSpaceCase{"Exactly", 2 * kMiB + kFreeSpaceMargin, true},
                      FreeSpaceCase{"VolumeDoesNotTell", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// With 3 MiB already in the .part, the check still asks for the full 4 MiB plus the margin. One
// byte short fails the file, and the .part stays at 3 MiB.
TEST_F(TransferTest, FreeSpaceCountsTheFullSizeEvenWithPartTransferred) {
  PutSource(Pattern(4 * kMiB));
  Interrupt(3 * kMiB);
  env.files.SetFreeSpace("D:", 4 * kMiB + kFreeSpaceMargin - 1);

  Copy();

  EXPECT_EQ(result.Errors, 1);
  EXPECT_EQ(env.files.Stat(Work().part).size, 3 * kMiB);
}

struct AccessListCase {
  const char* name;
  bool preserve;
  bool targetStoresLists;
  bool copied;
};

class AccessListTest : public TransferTest, public ::testing::WithParamInterface<AccessListCase> {};

// When ACLs are preserved on a volume that cannot store them, the file fails and no destination is
// made. In the other cases it is copied, and the source's security is carried over only when
// preserving.
TEST_P(AccessListTest, PreservingOnAVolumeWithoutListsFailsTheFile) {
  const AccessListCase& c = GetParam();
  job.PreserveNtfsAcl = c.preserve;
  job.RetryCount = 1;
  env.files.SetStoresAccessLists("D:", c.targetStoresLists);
  PutSource("gizli");
  env.files.SetSecurity(kSource, "owner=muhasebe");

  Copy();

  EXPECT_EQ(result.Copied, c.copied ? 1 : 0);
  EXPECT_EQ(result.Errors, c.copied ? 0 : 1);
  EXPECT_EQ(Exists(kDest), c.copied);
  if (c.copied && c.preserve) {
    EXPECT_EQ(env.files.Security(kDest), "owner=muhasebe");
  }
  if (!c.copied) {
    EXPECT_THAT(ReportRows()[0], HasSubstr("\"HATA\""));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessListTest,
    ::testing::Values(AccessListCase{"PreservedWhereStored", true, true, true},
                      AccessListCase{"RefusedWhereNotStored", true, false, false},
                      AccessListCase{"OffWorksWhereNotStored", false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, StopDuringTheCopyPassesOnAndKeepsTheWorkFiles) {
  PutSource(Pattern(4 * kMiB));
  PutDest("eski", kSourceTime - kTicksPerDay);
  int chunks = 0;
  env.files.SetReadHook([&](const std::string& path, int64_t, size_t) {
    if (path.ends_with("a.txt")) ++chunks;
  });
  // The stop check turns true after the third source read. RunStopped then reaches the caller with
  // nothing counted or reported, the old copy kept, and both work files left for a later run.
  stop = [&] { return chunks >= 3; };

  EXPECT_THROW(Copy(), RunStopped);

  EXPECT_EQ(result.Copied + result.Skipped + result.Errors, 0);
  EXPECT_THAT(ReportRows(), IsEmpty());
  EXPECT_EQ(DestContent(), "eski");
  EXPECT_TRUE(Exists(Work().part));
  EXPECT_TRUE(Exists(Work().meta));
}

}  // namespace
}  // namespace zeva::EnterpriseBackup::testing
