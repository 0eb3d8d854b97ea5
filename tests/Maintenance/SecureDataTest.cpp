// The data-folder hardening on real folders: rules on the folders, the files
// directly in Requests, Secrets and Logs and jobs.xml; links and files
// further down left alone; a user without root shut out.

#include <gtest/gtest.h>
#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Maintenance/Steps.h"
#include "MaintenanceFixture.h"

namespace zeva::maintenance::testing {
namespace {

// lstat describes a link itself rather than its target. The 07777 mask keeps the permission and
// special bits and drops the file type, so a 0644 file gives 0644.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Returns the entries as text joined by commas, such as "user::rwx,group::---,other::---", or
// "(none)" when no ACL of that type can be read. Both the text and the ACL are released with
// acl_free.
std::string AclOf(const std::string& path, acl_type_t type) {
  acl_t acl = ::acl_get_file(path.c_str(), type);
  if (acl == nullptr) return "(none)";
  char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
  std::string result = text != nullptr ? text : "";
  ::acl_free(text);
  ::acl_free(acl);
  return result;
}

// Whether an unprivileged user (nobody) can open `path` for reading.
bool NobodyCanOpen(const std::string& path) {
  // The child drops its group first and then its user, because after setuid it could no longer
  // change its group. access then checks with those ids. Exit code 0 means readable; exit codes 1
  // and 2 both give false.
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(::access(path.c_str(), R_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// On a fresh installation, SecureData alone creates the data folder and its three subfolders.
TEST(SecureDataStep, CreatesTheFoldersWithTheAdministratorsRules) {
  Installation in;
  RecordingOutput out;
  SecureData(out);
  EXPECT_EQ(out.lines, std::vector<std::string>{"Görev, kuyruk, kimlik bilgisi ve kayıt klasörleri korundu."});
  const std::string data = in.Data("ZevaBilgisayarYedekleme");
  for (const std::string& folder : {data, data + "/Requests", data + "/Secrets", data + "/Logs"}) {
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    const std::string access = AclOf(folder, ACL_TYPE_ACCESS);
    EXPECT_NE(access.find("user::rwx"), std::string::npos) << folder << ": " << access;
    EXPECT_NE(access.find("other::---"), std::string::npos) << folder << ": " << access;
    EXPECT_EQ(AclOf(folder, ACL_TYPE_DEFAULT), access) << "inherited by what is made inside";
  }
}

// Every file starts at 0644, readable by others, so a cleared other-bit afterwards shows the step
// touched that file.
TEST(SecureDataStep, TreatsFilesDirectlyInTheFoldersAndSkipsLinksAndDeeperFiles) {
  Installation in;
  const std::string data = in.Data("ZevaBilgisayarYedekleme");
  const std::string outside = in.root() + "/baska-dosya.txt";
  WriteText(outside, "başkasının");
  WriteText(data + "/jobs.xml", "<JobList />");
  WriteText(data + "/Logs/2026-12-16.log", "satir\n");
  WriteText(data + "/Logs/Eski/2025-01-01.log", "eski\n");
  WriteText(data + "/Secrets/.gizli", "x");
  WriteText(data + "/Requests/a.request", "id");
  // The link in Logs points outside the data folder, so following it would change a file that
  // belongs elsewhere.
  fs::create_symlink(outside, data + "/Logs/baglanti.log");
  for (const std::string& path : {outside, data + "/jobs.xml", data + "/Logs/2026-12-16.log",
                                  data + "/Logs/Eski/2025-01-01.log", data + "/Secrets/.gizli",
                                  data + "/Requests/a.request"})
    ::chmod(path.c_str(), 0644);

  RecordingOutput out;
  SecureData(out);

  for (const std::string& path : {data + "/jobs.xml", data + "/Logs/2026-12-16.log",
                                  data + "/Secrets/.gizli", data + "/Requests/a.request"}) {
    EXPECT_EQ(ModeOf(path) & 0007, 0u) << path;
    EXPECT_NE(AclOf(path, ACL_TYPE_ACCESS).find("other::---"), std::string::npos) << path;
  }
  EXPECT_EQ(ModeOf(outside), 0644u) << "the link's target keeps its rules";
  EXPECT_EQ(ModeOf(data + "/Logs/Eski/2025-01-01.log"), 0644u) << "subfolders are not entered";
  EXPECT_EQ(Slurp(data + "/jobs.xml"), "<JobList />") << "only rules change";

  ::chmod(in.root().c_str(), 0755);  // mkdtemp made it 0700; the control below needs a way in
  // jobs.xml and Secrets must refuse nobody, while the outside file, still 0644, stays readable;
  // that shows the way in through the root is open.
  EXPECT_FALSE(NobodyCanOpen(data + "/jobs.xml"));
  EXPECT_FALSE(NobodyCanOpen(data + "/Secrets"));
  EXPECT_TRUE(NobodyCanOpen(outside));
}

}  // namespace
}  // namespace zeva::maintenance::testing
