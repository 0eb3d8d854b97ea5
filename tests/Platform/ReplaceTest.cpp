/*
 * Tests LinuxFileSystem's Replace and MoveOverKeeping on real files in a fresh temporary folder.
 * Inputs are written through the file system under test, and the results are checked with direct
 * system calls: content, owner, mode, POSIX access ACLs and the entries left in the folder.
 * Product calls take Windows-form paths from TempFolder::Win, while stat, chown, chmod and ACL
 * calls take host paths from TempFolder::Host.
 */
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Platform/linux/LinuxFileSystem.h"
#include "TempFolder.h"

namespace zeva::platform::linux_impl {
namespace {

using testing::TempFolder;

class ReplaceTest : public ::testing::Test {
 protected:
  // Flush and Close run before the test touches the file by its host path, so stat, chmod and
  // chown see the finished content.
  void Write(const std::string& name, const std::string& content) {
    auto file = fs_.CreateNew(temp_.Win(name));
    file->Write(content);
    file->Flush();
    file->Close();
  }
  std::string Read(const std::string& name) { return fs_.ReadAll(temp_.Win(name)); }

  // Returns the access ACL as comma-separated text, or an empty string when acl_get_file fails;
  // the text and the ACL object are each released with acl_free.
  std::string AccessAclText(const std::string& name) {
    acl_t acl = acl_get_file(temp_.Host(name).c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr) return "";
    char* text = acl_to_any_text(acl, nullptr, ',', 0);
    std::string result = text ? text : "";
    acl_free(text);
    acl_free(acl);
    return result;
  }

  TempFolder temp_;
  LinuxFileSystem fs_;
};

TEST_F(ReplaceTest, ReplacementTakesOverOwnerModeAndAclAndBackupKeepsOldContent) {
  // chown to uid 1234 and gid 5678 is allowed only for root, so other users skip the whole test.
  if (::geteuid() != 0) GTEST_SKIP() << "handing files to another owner needs root";
  Write("jobs.xml", "bir");
  std::string jobs = temp_.Host("jobs.xml");
  ASSERT_EQ(::chown(jobs.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(jobs.c_str(), 0640), 0);
  // The named entry for user 4321 makes an extended ACL that no plain mode can express, so finding
  // it after Replace shows the ACL itself was carried over.
  acl_t acl = acl_from_text("u::rw-,u:4321:r--,g::r--,m::r--,o::---");
  ASSERT_NE(acl, nullptr);
  // Without ACL support on the folder's file system acl_set_file fails; the ACL object is freed
  // before skipping so it does not leak.
  if (acl_set_file(jobs.c_str(), ACL_TYPE_ACCESS, acl) != 0) {
    acl_free(acl);
    GTEST_SKIP() << "no ACL support in /tmp";
  }
  acl_free(acl);
  std::string aclBefore = AccessAclText("jobs.xml");

  Write("jobs.xml.1.tmp", "iki");
  // The replacement was created by this root process, so only Replace can give it uid 1234, gid
  // 5678, mode 0640 and the old ACL checked below.
  fs_.Replace(temp_.Win("jobs.xml"), temp_.Win("jobs.xml.1.tmp"), temp_.Win("jobs.xml.previous"));

  EXPECT_EQ(Read("jobs.xml"), "iki");
  EXPECT_EQ(Read("jobs.xml.previous"), "bir");
  EXPECT_FALSE(fs_.Exists(temp_.Win("jobs.xml.1.tmp")));
  struct stat st {};
  ASSERT_EQ(::stat(jobs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(AccessAclText("jobs.xml"), aclBefore);
  // Guards the equality above, which would also pass if both ACL texts were empty.
  EXPECT_NE(aclBefore.find("user:4321:r--"), std::string::npos) << aclBefore;
}

TEST_F(ReplaceTest, SecondReplaceOverwritesTheBackupAndLeavesNoStrayFiles) {
  Write("status.xml", "bir");
  Write("status.xml.a.tmp", "iki");
  // After this call "iki" is current and "bir" is the backup; the second call must push "iki" into
  // the backup over "bir".
  fs_.Replace(temp_.Win("status.xml"), temp_.Win("status.xml.a.tmp"),
              temp_.Win("status.xml.previous"));
  Write("status.xml.b.tmp", "üç");
  fs_.Replace(temp_.Win("status.xml"), temp_.Win("status.xml.b.tmp"),
              temp_.Win("status.xml.previous"));

  EXPECT_EQ(Read("status.xml"), "üç");
  EXPECT_EQ(Read("status.xml.previous"), "iki");
  auto entries = fs_.List(temp_.Win());
  // Any temporary or intermediate name left by either call would raise the count above two; the
  // test also expects List to return the names in this order.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "status.xml");
  EXPECT_EQ(entries[1].name, "status.xml.previous");
}

TEST_F(ReplaceTest, WithoutBackupNameOnlyTheFileChanges) {
  Write("a.xml", "eski");
  ASSERT_EQ(::chmod(temp_.Host("a.xml").c_str(), 0600), 0);
  Write("a.xml.tmp", "yeni");
  // An empty backup name keeps no backup; the 0600 mode set above must still pass to the new
  // content, and one entry must remain.
  fs_.Replace(temp_.Win("a.xml"), temp_.Win("a.xml.tmp"), "");
  EXPECT_EQ(Read("a.xml"), "yeni");
  struct stat st {};
  ASSERT_EQ(::stat(temp_.Host("a.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(fs_.List(temp_.Win()).size(), 1u);
}

TEST_F(ReplaceTest, FailsWithoutTouchingAnythingWhenAFileIsMissing) {
  Write("a.xml", "eski");
  try {
    // The replacement is missing here; in the second call below it is the destination that is
    // missing.
    fs_.Replace(temp_.Win("a.xml"), temp_.Win("yok.tmp"), temp_.Win("a.xml.previous"));
    FAIL();
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kFileNotFound);
  }
  Write("b.tmp", "yeni");
  try {
    fs_.Replace(temp_.Win("yok.xml"), temp_.Win("b.tmp"), temp_.Win("yok.xml.previous"));
    FAIL();
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kFileNotFound);
  }
  // Neither failed call changed the existing files or left a backup name behind, so exactly the
  // two written files remain.
  EXPECT_EQ(Read("a.xml"), "eski");
  EXPECT_EQ(Read("b.tmp"), "yeni");
  EXPECT_EQ(fs_.List(temp_.Win()).size(), 2u);
}

// The commit of a backup copy: the old content gets a second name and the
// new file moves over the destination, which names one of them throughout.
TEST_F(ReplaceTest, MoveOverKeepingLeavesTheOldContentUnderItsSecondName) {
  Write("a.txt", "eski");
  ASSERT_EQ(::chmod(temp_.Host("a.txt").c_str(), 0600), 0);
  Write("a.part", "yeni içerik");
  ASSERT_EQ(::chmod(temp_.Host("a.part").c_str(), 0644), 0);
  struct stat before {};
  ASSERT_EQ(::stat(temp_.Host("a.txt").c_str(), &before), 0);

  // Argument order is new file, destination, backup name, unlike Replace, which takes the
  // destination first.
  fs_.MoveOverKeeping(temp_.Win("a.part"), temp_.Win("a.txt"), temp_.Win("a.bak"));

  EXPECT_EQ(Read("a.txt"), "yeni içerik");
  EXPECT_EQ(Read("a.bak"), "eski");
  EXPECT_FALSE(fs_.Exists(temp_.Win("a.part")));
  struct stat kept {}, moved {};
  ASSERT_EQ(::stat(temp_.Host("a.bak").c_str(), &kept), 0);
  ASSERT_EQ(::stat(temp_.Host("a.txt").c_str(), &moved), 0);
  EXPECT_EQ(kept.st_ino, before.st_ino);  // a second name, not a copy
  // A link count of 1 shows that a.txt no longer names the old inode, only a.bak does.
  EXPECT_EQ(kept.st_nlink, 1u);
  EXPECT_EQ(moved.st_mode & 07777, 0644u);  // the new copy keeps its own mode
}

TEST_F(ReplaceTest, MoveOverKeepingChangesNothingWhenAStepFails) {
  Write("a.txt", "eski");
  Write("a.part", "yeni");
  // The already existing a.bak is what makes the first call below fail.
  Write("a.bak", "daha eski");
  // The second name is taken: nothing moves.
  EXPECT_THROW(fs_.MoveOverKeeping(temp_.Win("a.part"), temp_.Win("a.txt"), temp_.Win("a.bak")),
               ZevaError);
  EXPECT_EQ(Read("a.txt"), "eski");
  EXPECT_EQ(Read("a.part"), "yeni");
  EXPECT_EQ(Read("a.bak"), "daha eski");
  // The new file is missing: the second name made first is taken back.
  EXPECT_THROW(fs_.MoveOverKeeping(temp_.Win("yok.part"), temp_.Win("a.txt"), temp_.Win("b.bak")),
               ZevaError);
  // a.txt still holds its old content even though the backup name was made before the missing new
  // file was found.
  EXPECT_EQ(Read("a.txt"), "eski");
  EXPECT_FALSE(fs_.Exists(temp_.Win("b.bak")));
}

}  // namespace
}  // namespace zeva::platform::linux_impl
