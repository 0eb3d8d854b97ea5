#include <gtest/gtest.h>

#include "Common/Error.h"
#include "EnterpriseBackup/RunReport.h"
#include "Models/Paths.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva::EnterpriseBackup {
namespace {

using platform::fake::FsOp;

struct CellCase {
  std::optional<std::string> value;
  const char* written;
};

TEST(RunReportCell, GuardsFormulasQuotesAndLineBreaks) {
  const CellCase cases[] = {
      {std::nullopt, "\"\""},
      {std::string(), "\"\""},
      {std::string("Belge.docx"), "\"Belge.docx\""},
      {std::string("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\""},
      {std::string("+90 rehber.txt"), "\"'+90 rehber.txt\""},
      {std::string("-eksi.txt"), "\"'-eksi.txt\""},
      {std::string("@komut"), "\"'@komut\""},
      {std::string("a=b.txt"), "\"a=b.txt\""},
      {std::string("say \"merhaba\".txt"), "\"say \"\"merhaba\"\".txt\""},
      {std::string("satır1\r\nsatır2\rson\n"), "\"satır1  satır2 son \""},
      // A line break in front of a formula is a blank after the cleaning.
      {std::string("\n=1+1"), "\" =1+1\""},
      {std::string("Klasör\\İş,Özet.csv"), "\"Klasör\\İş,Özet.csv\""},
  };
  for (const CellCase& c : cases) EXPECT_EQ(RunReport::Cell(c.value), c.written) << c.written;
}

class RunReportFileTest : public ::testing::Test {
 protected:
  const std::string kJobId = "0123456789abcdef0123456789abcdef";
  const Ticks kStart = FromCivil(2026, 3, 7, 21, 5, 9, 1234567);
  platform::fake::FakeEnv env;
  platform::Env::Scope scope{env};
};

TEST_F(RunReportFileTest, NamesTheFileAfterTheStartAndWritesEveryRowKind) {
  auto report = RunReport::Create(kJobId, kStart);
  EXPECT_EQ(report->Path(), Paths::Reports() + "\\" + kJobId + "\\20260307-210509123.csv");
  report->Skipped("a\\eski.txt");
  report->Copied("=yeni.txt", std::string(64, 'A'));
  report->Copied("b.txt", "kapalı");
  report->Failed("c.txt", "KİLİTLİ_DOSYA", "Dosya kullanımda.");
  report->RunFailed("HEDEF KİMLİK UYARISI");
  report->Close();
  EXPECT_EQ(env.files.Content(report->Path()),
            "\"Dosya\",\"Sonuç\",\"Açıklama\",\"Ek\"\r\n"
            "\"a\\eski.txt\",\"ATLANDI\",\"Aynı dosya/var olan dosya\",\"\"\r\n"
            "\"'=yeni.txt\",\"BAŞARILI\",\"SHA-256=" +
                std::string(64, 'A') +
                "\",\"\"\r\n"
                "\"b.txt\",\"BAŞARILI\",\"SHA-256=kapalı\",\"\"\r\n"
                "\"c.txt\",\"HATA\",\"KİLİTLİ_DOSYA: Dosya kullanımda.\",\"\"\r\n"
                "\"GÖREV\",\"HATA\",\"HEDEF KİMLİK UYARISI\",\"\"\r\n");
}

TEST_F(RunReportFileTest, EachRowIsWrittenAtOnceAndForcedToDiskOnlyOnClose) {
  std::vector<FsOp> writes;
  env.files.SetOperationHook([&](FsOp op, const std::string& path) {
    if (op == FsOp::kWrite || op == FsOp::kFlush || op == FsOp::kClose) writes.push_back(op);
  });
  auto report = RunReport::Create(kJobId, kStart);
  report->Skipped("x.txt");
  EXPECT_EQ(env.files.Content(report->Path()),
            "\"Dosya\",\"Sonuç\",\"Açıklama\",\"Ek\"\r\n"
            "\"x.txt\",\"ATLANDI\",\"Aynı dosya/var olan dosya\",\"\"\r\n");
  report->Close();
  report->Close();
  EXPECT_EQ(writes, (std::vector<FsOp>{FsOp::kWrite, FsOp::kWrite, FsOp::kFlush, FsOp::kClose}));
  EXPECT_THROW(report->Skipped("y.txt"), ZevaError);
}

TEST_F(RunReportFileTest, ReplacesALeftoverOfTheSameName) {
  const std::string path = Paths::Reports() + "\\" + kJobId + "\\20260307-210509123.csv";
  env.files.PutFile(path, "eski içerik\r\n");
  RunReport::Create(kJobId, kStart)->Close();
  EXPECT_EQ(env.files.Content(path), "\"Dosya\",\"Sonuç\",\"Açıklama\",\"Ek\"\r\n");
}

TEST_F(RunReportFileTest, CreationFailureReachesTheCaller) {
  env.files.FailAlways(FsOp::kCreateNew, Paths::Reports() + "\\*", winerr::kAccessDenied);
  try {
    RunReport::Create(kJobId, kStart);
    FAIL() << "created";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kAccessDenied);
  }
}

}  // namespace
}  // namespace zeva::EnterpriseBackup
