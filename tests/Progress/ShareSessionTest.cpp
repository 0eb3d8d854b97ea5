// Share roots of job paths, and opening a job's share session.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "NetworkCredentials/NetworkShareSession.h"
#include "Progress/ProgressTestEnv.h"

namespace zeva {
namespace {

TEST(ShareRootTest, ServerAndShareOfUncPathsNothingForLocalOnes) {
  struct Case {
    std::optional<std::string> path;
    std::optional<std::string> root;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {R"(D:\Yedek\Veri)", std::nullopt},
      {"C:/Yedek", std::nullopt},
      {R"(\Yedek)", std::nullopt},
      {"//nas/yedek", std::nullopt},
      {R"(\\nas\yedek)", R"(\\nas\yedek)"},
      {R"(\\NAS01\Yedek$\Muhasebe\2026)", R"(\\NAS01\Yedek$)"},
      {R"(\\nas\yedek\)", R"(\\nas\yedek)"},
      {R"(\\\nas\\yedek\\\a\)", R"(\\nas\yedek)"},
      {R"(\\192.168.1.20\Paylaşım Klasörü\alt)", R"(\\192.168.1.20\Paylaşım Klasörü)"},
  };
  for (const Case& c : cases) {
    // A null path is traced with a fixed placeholder, so a failure still names its case.
    SCOPED_TRACE(c.path.value_or("<yok>"));
    EXPECT_EQ(c.root, NetworkShareSession::ShareRoot(c.path));
  }
}

// Unlike a local path, a UNC path that lacks a server or a share throws instead of returning
// nothing, even after collapsing its extra backslashes.
TEST(ShareRootTest, UncPathWithoutAShareIsRefused) {
  for (const char* path : {R"(\\)", R"(\\nas)", R"(\\nas\)", R"(\\\\nas\\\)"}) {
    SCOPED_TRACE(path);
    try {
      NetworkShareSession::ShareRoot(std::string(path));
      // Reached only if ShareRoot returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const ZevaError& e) {
      EXPECT_STREQ(R"(Ağ yolu \\Sunucu\Paylasim biçiminde olmalı.)", e.what());
    }
  }
}

class ShareSessionOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every fake file-system operation is counted, so a test can show that opening a session
    // touched no file.
    env.files.SetOperationHook([this](platform::fake::FsOp, const std::string&) { ++fileCalls; });
    // 32 hex digits without hyphens; the last test shows the hyphenated form is refused.
    job.Id = "3f2504e04f8941d39a0c0305e82c3301";
    job.SourcePath = R"(\\nas\veri\Belgeler)";
    // Source and target lie on the same share, spelled in different case.
    job.TargetPath = R"(\\NAS\VERI\Yedek)";
  }

  std::string OpenError() {
    try {
      NetworkShareSession::Open(job);
    } catch (const ZevaError& e) {
      return e.what();
    }
    return "no error";
  }

  progresstest::TestEnv env;
  // Declared after env, so it is built after env and torn down before it.
  platform::Env::Scope scope{env};
  BackupJob job;
  int fileCalls = 0;
};

// A moved-from session and a Dispose called twice must still make no file, share or unseal call.
TEST_F(ShareSessionOpenTest, WithoutItsOwnAccountTheSessionIsEmptyAndTouchesNothing) {
  job.UseNetworkCredentials = false;
  NetworkShareSession session = NetworkShareSession::Open(job);
  NetworkShareSession moved(std::move(session));
  moved.Dispose();
  moved.Dispose();
  EXPECT_EQ(0, fileCalls);
  EXPECT_TRUE(env.shares.Calls().empty());
  EXPECT_EQ(0, env.sealer.UnsealCalls());
}

TEST_F(ShareSessionOpenTest, OwnAccountWithoutAStoredCredentialFails) {
  job.UseNetworkCredentials = true;
  const std::string missing =
      "Ağ kimlik bilgileri bulunamadı. Görevi düzenleyip ağ kullanıcı adı/şifresini yeniden "
      "kaydedin.";
  EXPECT_EQ(missing, OpenError());
  job.SourcePath = R"(D:\Veri)";  // the credential is read before the paths are looked at
  job.TargetPath = R"(E:\Yedek)";
  EXPECT_EQ(missing, OpenError());
  // A malformed Id gives its own error instead of the missing-credential one.
  job.Id = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";  // the store takes 32 digits only
  EXPECT_EQ("Geçersiz görev kimliği.", OpenError());
  // None of the three failures reached a share connection.
  EXPECT_TRUE(env.shares.Calls().empty());
}

}  // namespace
}  // namespace zeva
