// The credential file on the real Linux layer: sealed content, one file per
// job, the Secrets folder's access list, and no account in the clear anywhere
// below the data folder or in the daily logs.

#include <acl/libacl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Common/Error.h"
#include "Credentials/TempProgramData.h"
#include "Models/Log.h"
#include "Models/Paths.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "NetworkCredentials/NetworkShareSession.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

// A 32-hex-digit job id, the only id form the store accepts.
constexpr const char* kId = "3f2504e04f8941d39a0c0305e82c3301";
constexpr const char* kUser = "yedekci.kullanici";
// Blanks at both ends of the password let the test check that it is kept exactly as given. They
// also provide a trimmed form to search for.
constexpr const char* kPassword = "  Parola-Q7x!z  ";

std::string AclText(const fs::path& path, acl_type_t type) {
  acl_t acl = ::acl_get_file(path.c_str(), type);
  if (acl == nullptr) return "<none>";
  char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
  std::string result = text ? text : "<none>";
  ::acl_free(text);
  ::acl_free(acl);
  return result;
}

class CredentialFileLinuxTest : public ::testing::Test {
 protected:
  fs::path Secrets() const { return programData.DataFolder() / "Secrets"; }
  std::vector<std::string> SecretsNames() const {
    std::vector<std::string> names;
    // Lists only the entry names, so the comparisons below also catch any extra or temporary file
    // left in Secrets.
    for (const auto& entry : fs::directory_iterator(Secrets())) names.push_back(entry.path().filename());
    return names;
  }

  // gtest builds a new fixture for each test, so each test gets its own TempProgramData.
  credtest::TempProgramData programData;
};

TEST_F(CredentialFileLinuxTest, SavedAccountReadsBackAndSavingAgainLeavesOneFile) {
  // The user name is stored trimmed, while a password made only of blanks is kept and read back as
  // typed.
  NetworkCredentialStore::Save(kId, "  eski\\hesap ", "   ");
  ShareCredentials first = NetworkCredentialStore::Read(kId);
  EXPECT_EQ("eski\\hesap", first.UserName);
  EXPECT_EQ("   ", first.Password);

  NetworkCredentialStore::Save(kId, kUser, kPassword);
  // Saving again replaces the file named after the id instead of adding a second one.
  EXPECT_EQ(std::vector<std::string>{std::string(kId) + ".bin"}, SecretsNames());
  ShareCredentials second = NetworkCredentialStore::Read(kId);
  EXPECT_EQ(kUser, second.UserName);
  EXPECT_EQ(kPassword, second.Password);
}

TEST_F(CredentialFileLinuxTest, SecretsFolderAdmitsRootAndTheAdministratorsGroupOnly) {
  fs::create_directories(Secrets());
  // Opening the folder first checks that Save narrows an existing folder again, not only one that
  // it creates.
  fs::permissions(Secrets(), fs::perms::all);  // as if widened by hand
  NetworkCredentialStore::Save(kId, kUser, kPassword);

  struct stat folder {};
  ASSERT_EQ(0, ::stat(Secrets().c_str(), &folder));
  EXPECT_EQ(0u, folder.st_uid);
  EXPECT_EQ(0u, folder.st_mode & 07);  // nothing for other users
  // With a sudo group present, that group gets rwx in both the access ACL and the default ACL,
  // which new files inside inherit. Without that group, plain 0700 mode is expected.
  if (::getgrnam("sudo") != nullptr) {
    const std::string expected = "user::rwx,group::---,group:sudo:rwx,mask::rwx,other::---";
    EXPECT_EQ(expected, AclText(Secrets(), ACL_TYPE_ACCESS));
    EXPECT_EQ(expected, AclText(Secrets(), ACL_TYPE_DEFAULT));
  } else {
    EXPECT_EQ(0700u, folder.st_mode & 07777);
  }
  struct stat file {};
  ASSERT_EQ(0, ::stat((Secrets() / (std::string(kId) + ".bin")).c_str(), &file));
  // The credential file itself also grants nothing to other users.
  EXPECT_EQ(0u, file.st_mode & 07);
}

TEST_F(CredentialFileLinuxTest, NoAccountInTheClearBelowTheDataFolderOrInTheLogs) {
  NetworkCredentialStore::Save(kId, kUser, kPassword);
  NetworkCredentialStore::Save(kId, kUser, kPassword);
  // What a run does with the errors it meets: they go to the daily log.
  BackupJob job;
  job.Id = kId;
  job.UseNetworkCredentials = true;
  job.SourcePath = R"(C:\srv\veri)";
  job.TargetPath = R"(C:\srv\yedek)";
  // Open is given local paths with UseNetworkCredentials set, so it throws. The error is logged
  // the way a run logs it, which gives the scan below a real daily log to search.
  try {
    NetworkShareSession::Open(job);
    ADD_FAILURE() << "opened without a UNC path";
  } catch (const ZevaError& e) {
    Log::Write(job.Id, std::string("İŞLEM HATASI: ") + e.what());
  }
  ASSERT_TRUE(fs::exists(programData.DataFolder() / "Logs"));

  const std::string user = kUser;
  const std::string password = kPassword;
  const std::string trimmedPassword = "Parola-Q7x!z";
  int files = 0;
  // Every regular file below the temporary root is read as bytes and searched for the user name
  // and for both forms of the password.
  for (const auto& entry : fs::recursive_directory_iterator(programData.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    const std::string content = credtest::ReadBytes(entry.path());
    EXPECT_EQ(std::string::npos, content.find(user));
    EXPECT_EQ(std::string::npos, content.find(trimmedPassword));
    EXPECT_EQ(std::string::npos, content.find(password));
  }
  EXPECT_GE(files, 3);  // the credential, the log and the machine key
}

}  // namespace
}  // namespace zeva
