// Interrupted transfers: continued from the cut after the prefix is proven,
// started over when anything about the work files or the source differs.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "Common/FileOps.h"
#include "LongPaths/LongPaths.h"
#include "TransferFixture.h"

namespace zeva::EnterpriseBackup::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Bytes read from the ".part" (asked below `partEnd`) and written anywhere
// while `action` runs.
struct Traffic {
  int64_t partRead = 0;
  int64_t written = 0;
};

// Counts only ".part" reads that start below `partEnd`, clipped at it: a 2 MiB read at 5 MiB with
// partEnd 6 MiB adds 1 MiB; with the default of 0 only `written` is measured.
Traffic Measure(platform::fake::FakeEnv& env, const std::function<void()>& action,
                int64_t partEnd = 0) {
  Traffic traffic;
  env.files.SetReadHook([&](const std::string& path, int64_t offset, size_t size) {
    if (path.ends_with(".part") && offset < partEnd)
      traffic.partRead += std::min(static_cast<int64_t>(size), partEnd - offset);
  });
  // Writes are measured as the growth of the fake's running byte counter across `action`.
  const int64_t writtenBefore = env.files.BytesWritten();
  action();
  traffic.written = env.files.BytesWritten() - writtenBefore;
  env.files.SetReadHook(nullptr);
  return traffic;
}

TEST_F(TransferTest, DropInTheMiddleIsContinuedFromTheCutByTheNextAttempt) {
  const std::string content = Pattern(6 * kMiB);
  PutSource(content);
  job.RetryCount = 2;
  // The first attempt loses its connection halfway through the fourth MiB, and the second of the
  // two allowed attempts has to continue.
  env.files.FailReadAfter("*\\kaynak\\a.txt", 3 * kMiB + kMiB / 2, winerr::kNetNameDeleted);

  const Traffic traffic = Measure(env, [&] { Copy(); }, 6 * kMiB);

  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(DestContent(), content);
  EXPECT_THAT(env.clock.Sleeps(), ElementsAre(750));
  // The 3 MiB already written are compared in full, then not written again;
  // the half chunk read before the drop never reached the ".part".
  EXPECT_EQ(traffic.partRead, 3 * kMiB + 6 * kMiB);  // prefix, then the digest read
  // Both attempts are measured: 3 MiB before the drop plus the remaining 3 MiB, with 64 KiB of
  // slack; starting over would add 6 MiB more.
  EXPECT_LT(traffic.written, 6 * kMiB + 64 * 1024);
}

TEST_F(TransferTest, SignatureAndWorkFileNamesFollowTheirFormats) {
  PutSource(Pattern(2 * kMiB));
  Interrupt(kMiB);

  const std::string base = FileOps::Sha256Hex(UpperInvariant(kDestPlain));
  const std::string folder = "\\\\?\\D:\\hedef\\.zeva_work\\" + job.Id + "\\";
  // The ".part" is named by the SHA-256 of the upper-cased plain destination path, inside a folder
  // for the job.
  EXPECT_EQ(Work().part, folder + base + ".part");
  EXPECT_EQ(env.files.Stat(Work().part).size, kMiB);
  // The signature is a mark, then the source size, its last-write time and the SHA-256 of the
  // upper-cased source path, joined by colons.
  EXPECT_EQ(env.files.Content(Work().meta),
            "\xEF\xBB\xBF" + std::to_string(2 * kMiB) + ":" + std::to_string(kSourceTime) + ":" +
                FileOps::Sha256Hex(UpperInvariant(kSource)));
  EXPECT_EQ(result.Errors, 0);  // Interrupt() resets the counters of its failed run
}

TEST_F(TransferTest, SignatureIsReadWithoutMarkOrSurroundingBlanks) {
  const std::string content = Pattern(3 * kMiB);
  PutSource(content);
  Interrupt(2 * kMiB);
  const std::string stored = FileOps::ReadText(Work().meta);
  // Surrounds the stored signature with blanks and a CRLF; it must still match, or all 3 MiB would
  // be written again.
  env.files.PutFile(Work().meta, "  " + stored + "\r\n");

  const Traffic traffic = Measure(env, [&] { Copy(); });

  EXPECT_EQ(DestContent(), content);
  EXPECT_LT(traffic.written, 2 * kMiB);
}

struct DiscardCase {
  const char* name;
  // Run on the interrupted state just before the second Copy; `restarts` says whether that state
  // must be thrown away.
  std::function<void(TransferTest&, platform::fake::FakeEnv&, BackupJob&)> disturb;
  bool restarts;
};

class ResumeDecisionTest : public TransferTest, public ::testing::WithParamInterface<DiscardCase> {};

TEST_P(ResumeDecisionTest, ContinuesOnlyAProvenPrefixOfTheSameSource) {
  const std::string content = Pattern(6 * kMiB);
  PutSource(content);
  Interrupt(3 * kMiB);
  ASSERT_EQ(env.files.Stat(Work().part).size, 3 * kMiB);
  GetParam().disturb(*this, env, job);

  const Traffic traffic = Measure(env, [&] { Copy(); });

  EXPECT_EQ(result.Copied, 1);
  EXPECT_EQ(DestContent(), env.files.Content(kSource));
  // A restart writes the whole 6 MiB again; continuing writes only the 3 MiB after the cut, plus
  // the slack.
  if (GetParam().restarts) {
    EXPECT_GE(traffic.written, 6 * kMiB);
  } else {
    EXPECT_LT(traffic.written, 3 * kMiB + 64 * 1024);
  }
  EXPECT_FALSE(Exists(Work().part));
  EXPECT_FALSE(Exists(Work().meta));
}

void AlterPart(TransferTest&, platform::fake::FakeEnv& env, BackupJob& job) {
  const std::string part = WorkFilesOf(job, "\\\\?\\D:\\hedef\\a.txt").part;
  std::string bytes = env.files.Content(part);
  // Flips one bit at 2 MiB + 5, inside the prefix that must be proven before continuing.
  bytes[2 * kMiB + 5] ^= 0x20;
  env.files.PutFile(part, bytes);
}

void LengthenPart(TransferTest&, platform::fake::FakeEnv& env, BackupJob& job) {
  const std::string part = WorkFilesOf(job, "\\\\?\\D:\\hedef\\a.txt").part;
  // The ".part" grows to 7 MiB, longer than the 6 MiB source.
  env.files.PutFile(part, env.files.Content(part) + Pattern(4 * kMiB));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeDecisionTest,
    ::testing::Values(
        DiscardCase{"Untouched", [](TransferTest&, platform::fake::FakeEnv&, BackupJob&) {}, false},
        DiscardCase{"AlteredPart", AlterPart, true},
        DiscardCase{"PartLongerThanSource", LengthenPart, true},
        DiscardCase{"SourceTouched",
                    [](TransferTest&, platform::fake::FakeEnv& env, BackupJob&) {
                      // A last-write time other than the one stored in the signature, with the
                      // content left unchanged.
                      env.files.SetLastWrite("C:\\kaynak\\a.txt", 639'000'000'000'000'000);
                    },
                    true},
        DiscardCase{"ResumeOff",
                    [](TransferTest&, platform::fake::FakeEnv&, BackupJob& job) {
                      job.ResumeInterruptedTransfers = false;
                    },
                    true},
        DiscardCase{"MetaMissing",
                    [](TransferTest&, platform::fake::FakeEnv& env, BackupJob& job) {
                      env.files.Delete(WorkFilesOf(job, "\\\\?\\D:\\hedef\\a.txt").meta);
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, ResumedBytesAreNotPacedByTheBandwidthLimit) {
  PutSource(Pattern(3 * kMiB));
  Interrupt(2 * kMiB);
  job.BandwidthLimitKBs = 100;

  Copy();

  EXPECT_EQ(result.Copied, 1);
  // A single pause for the whole copy shows that the 2 MiB taken from the ".part" were not charged
  // against the 100 KB/s limit.
  EXPECT_THAT(env.clock.Sleeps(), ElementsAre(1000));
}

}  // namespace
}  // namespace zeva::EnterpriseBackup::testing
