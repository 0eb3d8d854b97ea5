/*
 * Table test for EnterpriseBackup::Target(job, file), which maps a source file of a job to its
 * extended-length destination below the job's target folder. Files are placed in the fake file
 * system first. A source root that exists as a file makes a single-file job, while a missing or
 * unreachable root is treated as a folder.
 */
#include <gtest/gtest.h>

#include "EnterpriseBackup/EnterpriseBackup.h"
#include "Engine/ErrorText.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva {
namespace {

using test::ErrorText;

struct MappingCase {
  const char* what;
  std::string source;      // the job's source root
  std::string file;        // a source file of the job
  std::string target;      // the job's target folder
  std::string expected;    // destination, or the refusal's message
};

TEST(SourceMapping, MapsFilesBelowTheTargetFolder) {
  platform::fake::FakeEnv env;
  platform::Env::Scope scope(env);
  env.files.PutFile(R"(C:\A\rapor.xlsx)", "x");
  env.files.PutFile(R"(C:\A\alt\not.txt)", "x");
  env.files.PutFile(R"(C:\Kök\ışık.txt)", "x");

  // Roots and files match regardless of case, slash style and extended prefix. A single-file
  // destination keeps the file argument's spelling, as with IŞIK.txt. A file equal to a folder
  // root, or another file for a single-file job, is refused as outside the source.
  const MappingCase cases[] = {
      {"single-file job", R"(C:\A\rapor.xlsx)", R"(C:\A\rapor.xlsx)", R"(C:\B)",
       R"(\\?\C:\B\rapor.xlsx)"},
      {"single-file job, other spelling", "c:/a/RAPOR.xlsx", R"(\\?\C:\A\rapor.xlsx)",
       R"(C:\B\)", R"(\\?\C:\B\rapor.xlsx)"},
      {"single-file job, Turkish name", R"(C:\Kök\ışık.txt)", R"(C:\KÖK\IŞIK.txt)", R"(C:\B)",
       R"(\\?\C:\B\IŞIK.txt)"},
      {"folder job", R"(C:\A)", R"(C:\A\alt\not.txt)", R"(E:\Yedek)",
       R"(\\?\E:\Yedek\alt\not.txt)"},
      {"folder job to a share", R"(C:\A\)", R"(C:\A\rapor.xlsx)", R"(\\NAS\Yedek)",
       R"(\\?\UNC\NAS\Yedek\rapor.xlsx)"},
      {"single-file job, another file", R"(C:\A\rapor.xlsx)", R"(C:\A\alt\not.txt)", R"(C:\B)",
       R"(Hedef kaynak klasörünün dışına çıkıyor: C:\A\alt\not.txt)"},
      {"missing root is no file", R"(C:\Yok.txt)", R"(C:\Yok.txt)", R"(C:\B)",
       R"(Hedef kaynak klasörünün dışına çıkıyor: C:\Yok.txt)"},
      {"folder root itself", R"(C:\A)", R"(C:\A)", R"(C:\B)",
       R"(Hedef kaynak klasörünün dışına çıkıyor: C:\A)"},
      {"unreachable share root", R"(\\NAS\Veri)", R"(\\NAS\Veri)", R"(C:\B)",
       R"(Hedef kaynak klasörünün dışına çıkıyor: \\NAS\Veri)"},
  };
  for (const MappingCase& c : cases) {
    BackupJob job;
    job.SourcePath = c.source;
    job.TargetPath = c.target;
    std::string actual;
    const std::string error =
        ErrorText([&] { actual = EnterpriseBackup::Target(job, c.file); });
    EXPECT_EQ(error.empty() ? actual : error, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zeva
