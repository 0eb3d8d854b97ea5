// The frames between a run and its share-transfer workers: whole frames come
// out of any split of the bytes, what a file and its outcome carry survives
// the trip, and damage is refused rather than read past.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Error.h"
#include "EnterpriseBackup/WorkerFrames.h"

namespace zeva::EnterpriseBackup {
namespace {

TEST(WorkerFramesTest, FramesComeOutWholeFromAnySplitOfTheBytes) {
  // The length constructor keeps the embedded zero byte, so the round trip shows that fields may
  // hold any byte.
  const std::string password("şifre\0x", 8);  // any byte, a zero too
  const std::string bytes = frames::Encode('J', {"<BackupJobs/>", "kullanıcı", password}) +
                            frames::Encode('S', {}) + frames::Encode('B', {"5", "10"});
  // Piece sizes run from one byte up to more than the whole stream. Next is drained after every
  // Add, so each frame must appear only once complete, and none may be lost when several arrive
  // together.
  for (size_t piece : {1u, 3u, 7u, 1000u}) {
    SCOPED_TRACE(piece);
    frames::Decoder decoder;
    std::vector<frames::Frame> out;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      decoder.Add(bytes.substr(at, piece));
      while (auto frame = decoder.Next()) out.push_back(std::move(*frame));
    }
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].kind, 'J');
    EXPECT_EQ(out[0].fields, (std::vector<std::string>{"<BackupJobs/>", "kullanıcı", password}));
    EXPECT_EQ(out[1].kind, 'S');
    EXPECT_TRUE(out[1].fields.empty());
    EXPECT_EQ(out[2].fields, (std::vector<std::string>{"5", "10"}));
  }
}

TEST(WorkerFramesTest, AFileAndItsOutcomeSurviveTheTrip) {
  ScannedFile scanned;
  // In these aggregates the first boolean is exists and the third is isLink, as the checks below
  // read them. The negative lastWriteUtc must come back unchanged.
  scanned.source = {true, false, false, false, 3 * 1024 * 1024 + 1, 638000000000000000};
  scanned.copy = {true, false, true, false, 12, -5};
  std::string file;
  const ScannedFile back =
      frames::ToScanned(frames::FromScanned(R"(C:\kaynak\ğ.txt)", scanned), file);
  EXPECT_EQ(file, R"(C:\kaynak\ğ.txt)");
  EXPECT_EQ(back.source.size, scanned.source.size);
  EXPECT_EQ(back.source.lastWriteUtc, scanned.source.lastWriteUtc);
  EXPECT_TRUE(back.source.exists);
  EXPECT_TRUE(back.copy.isLink);
  EXPECT_EQ(back.copy.lastWriteUtc, -5);

  // The cases are a digest present, a digest absent, and no digest with an error class and
  // message; all four fields must survive.
  const FileOutcome outcomes[] = {
      {"a.txt", std::string("ABC"), "", ""},
      {"b.txt", std::nullopt, "", ""},
      {"c.txt", std::nullopt, "DİSK_DOLU", "Yetersiz alan."},
  };
  for (const FileOutcome& outcome : outcomes) {
    const FileOutcome trip = frames::ToOutcome(frames::FromOutcome(outcome));
    EXPECT_EQ(trip.relative, outcome.relative);
    EXPECT_EQ(trip.digest, outcome.digest);
    EXPECT_EQ(trip.errorClass, outcome.errorClass);
    EXPECT_EQ(trip.errorMessage, outcome.errorMessage);
  }
}

TEST(WorkerFramesTest, DamageIsRefused) {
  std::string tooLong = frames::Encode('F', {"x"});
  // Each damaged stream must make Next throw ZevaError instead of waiting for more bytes or
  // reading past the frame.
  tooLong[4] = '\x7F';  // a payload far beyond the limit
  std::string fieldPastTheEnd = frames::Encode('O', {"x"});
  fieldPastTheEnd[5] = '\x09';
  for (const std::string& bytes : {tooLong, fieldPastTheEnd}) {
    frames::Decoder decoder;
    decoder.Add(bytes);
    EXPECT_THROW(decoder.Next(), ZevaError);
  }
  std::string file;
  // Field lists that do not parse are refused too, such as the non-digit text "12a" or the value 2
  // in an outcome's second field.
  EXPECT_THROW(frames::ToScanned({"x", "1000", "12a", "0", "0000", "0", "0"}, file), ZevaError);
  EXPECT_THROW(frames::ToOutcome({"x", "2", "", "", ""}), ZevaError);
}

}  // namespace
}  // namespace zeva::EnterpriseBackup
