/*
 * Tests LinuxFileSystem::CopyAccessList on real files in a temp folder. The target must end up
 * with the source's owner, group, permission and set-id bits, access ACL and, for folders, default
 * ACL, while the source stays unchanged. The helpers read these through stat and libacl into an
 * Access record and compare it field by field. On a ramfs mount without ACLs, the copy must throw
 * not-supported naming the target and leave the target as it was. A missing source gives
 * file-not-found. The tests skip unless run as root.
 */
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ErrorCode.h"
#include "Platform/linux/LinuxFileSystem.h"
#include "ScratchMount.h"
#include "TempFolder.h"

namespace zeva::platform::linux_impl {
namespace {

using testing::ScratchMount;
using testing::TempFolder;

// Returns "?" when the ACL cannot be read, so that a failure stands out instead of comparing as
// empty. The entries are joined with commas so that a whole ACL compares as a single string. Both
// the text and the ACL are released with acl_free.
std::string AclText(const std::string& host, acl_type_t type) {
  acl_t acl = acl_get_file(host.c_str(), type);
  if (acl == nullptr) return "?";
  char* text = acl_to_any_text(acl, nullptr, ',', 0);
  std::string result = text ? text : "";
  acl_free(text);
  acl_free(acl);
  return result;
}

// Parses the short text form and applies it. It returns false if either parsing or setting fails,
// so the caller can choose to skip or to assert.
bool SetAcl(const std::string& host, acl_type_t type, const char* text) {
  acl_t acl = acl_from_text(text);
  if (acl == nullptr) return false;
  bool ok = acl_set_file(host.c_str(), type, acl) == 0;
  acl_free(acl);
  return ok;
}

struct Access {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  std::string acl;
  std::string defaultAcl;
};

// A missing path gives the marker "missing". Masking with 07777 keeps the permission, set-id and
// sticky bits and drops the file-type bits. The default ACL is read only for folders and is empty
// for files.
Access AccessOf(const std::string& host) {
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return Access{0, 0, 0, "missing", ""};
  return Access{st.st_uid, st.st_gid, st.st_mode & 07777, AclText(host, ACL_TYPE_ACCESS),
                S_ISDIR(st.st_mode) ? AclText(host, ACL_TYPE_DEFAULT) : ""};
}

void ExpectSameAccess(const Access& actual, const Access& expected, const char* what) {
  EXPECT_EQ(actual.uid, expected.uid) << what;
  EXPECT_EQ(actual.gid, expected.gid) << what;
  EXPECT_EQ(actual.mode, expected.mode) << what;
  EXPECT_EQ(actual.acl, expected.acl) << what;
  EXPECT_EQ(actual.defaultAcl, expected.defaultAcl) << what;
}

using ::zeva::platform::testing::CodeOf;

class AccessListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "handing files to another owner needs root";
  }
  // The temporary stream writes one byte and closes at the end of the statement.
  void MakeFile(const std::string& host) { std::ofstream(host) << "x"; }

  TempFolder temp_;
  LinuxFileSystem fs_;
};

TEST_F(AccessListTest, TargetGetsOwnerModeAndAclOfTheSource) {
  struct Case {
    const char* what;
    bool folders;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    const char* sourceAcl;         // null: mode only
    const char* sourceDefaultAcl;  // folders only; null: none
    // The cases cover these paths. In the second case the target's extra u:999 entry must
    // disappear, because the expected value is the source's minimal ACL. In the third, Linux
    // clears set-id bits when a regular file changes owner, so 02750 only survives on the target
    // if the mode is applied after the owner.
    const char* targetAcl;         // what the target had before
  } cases[] = {
      {"extended ACL onto a plain file", false, 1234, 5678, 0640,
       "u::rw-,u:4321:r--,g::r--,m::r--,o::---", nullptr, nullptr},
      {"plain mode removes the target's extra entries", false, 2000, 2000, 0604, nullptr, nullptr,
       "u::rw-,u:999:rwx,g::r--,m::rwx,o::---"},
      {"set-id bits survive the change of owner", false, 3000, 3000, 02750, nullptr, nullptr,
       nullptr},
      {"folder with inheritable entries", true, 1234, 5678, 0750,
       "u::rwx,u:4321:r-x,g::r-x,m::r-x,o::---", "u::rwx,u:4321:r-x,g::r-x,m::r-x,o::---", nullptr},
  };
  // Each case needs its own source and target names, because all the cases share one temp folder.
  int index = 0;
  for (const auto& c : cases) {
    const std::string from = temp_.Host("kaynak" + std::to_string(index));
    const std::string to = temp_.Host("hedef" + std::to_string(index));
    ++index;
    if (c.folders) {
      ASSERT_EQ(::mkdir(from.c_str(), 0700), 0);
      // The target folder starts as 0777 and the source as 0700, so a copy that changed nothing
      // would not match.
      ASSERT_EQ(::mkdir(to.c_str(), 0777), 0);
    } else {
      MakeFile(from);
      MakeFile(to);
    }
    ASSERT_EQ(::chown(from.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(from.c_str(), c.mode), 0);
    if (c.sourceAcl && !SetAcl(from, ACL_TYPE_ACCESS, c.sourceAcl))
      GTEST_SKIP() << "no ACL support in /tmp";
    if (c.sourceDefaultAcl) {
      ASSERT_TRUE(SetAcl(from, ACL_TYPE_DEFAULT, c.sourceDefaultAcl));
    }
    if (c.targetAcl) {
      ASSERT_TRUE(SetAcl(to, ACL_TYPE_ACCESS, c.targetAcl));
    }
    const Access expected = AccessOf(from);

    // CopyAccessList takes Windows-style paths. Stripping the host folder and its separator leaves
    // the relative name, which Win maps into the temp folder.
    fs_.CopyAccessList(temp_.Win(from.substr(temp_.host().size() + 1)),
                       temp_.Win(to.substr(temp_.host().size() + 1)));
    ExpectSameAccess(AccessOf(to), expected, c.what);
    // The source must not be altered by the copy.
    ExpectSameAccess(AccessOf(from), expected, c.what);
  }
}

TEST_F(AccessListTest, VolumeWithoutAclsRefusesAndKeepsTheTargetAsItWas) {
  // ramfs has no ACL support, which forces the refusal.
  ScratchMount noAcl("ramfs", "mode=0755");
  if (!noAcl.mounted()) GTEST_SKIP() << "mounting a ramfs needs root";
  MakeFile(temp_.Host("kaynak"));
  ASSERT_EQ(::chown(temp_.Host("kaynak").c_str(), 1234, 5678), 0);
  MakeFile(noAcl.folder().Host("hedef"));
  const Access before = AccessOf(noAcl.folder().Host("hedef"));

  try {
    fs_.CopyAccessList(temp_.Win("kaynak"), noAcl.folder().Win("hedef"));
    ADD_FAILURE() << "permissions were dropped without notice";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kNotSupported);
    // The message is the system text for not-supported, a space, then the target's Windows path.
    EXPECT_EQ(std::string(e.what()),
              SystemMessage(winerr::kNotSupported) + " " + noAcl.folder().Win("hedef"));
  }
  ExpectSameAccess(AccessOf(noAcl.folder().Host("hedef")), before, "ramfs target");

  // A missing source on the same target fails with file-not-found instead.
  EXPECT_EQ(CodeOf([&] { fs_.CopyAccessList(temp_.Win("yok"), noAcl.folder().Win("hedef")); }),
            winerr::kFileNotFound);
}

}  // namespace
}  // namespace zeva::platform::linux_impl
