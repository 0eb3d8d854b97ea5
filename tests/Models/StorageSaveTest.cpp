/*
 * Exercises Storage's save path on a FakeEnv. Each save writes a newly created temporary file
 * beside the store, then flushes and closes it. It then renames the temp into place when no store
 * exists, or replaces the existing store, keeping the old content as a .previous file and keeping
 * the store's access list. A table of injected faults checks that a failed step leaves the old
 * store (or no store) and no temp file, and reports the platform code and system message in the
 * thrown ZevaError. Further tests cover statuses that outlive their jobs and concurrent saves and
 * loads in one process.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva {
namespace {

using platform::fake::FakeEnv;
using platform::fake::FsOp;

// One default BackupJob per name. Only Name is set and every other field keeps BackupJob's
// defaults.
JobList Jobs(std::initializer_list<const char*> names) {
  JobList list;
  for (const char* name : names) {
    BackupJob job;
    job.Name = name;
    list.Items.push_back(job);
  }
  return list;
}

class StorageSaveTest : public ::testing::Test {
 protected:
  // Collects every path anywhere under the root that ends in .tmp. The size > 4 check keeps
  // compare from starting before the string and also skips a bare ".tmp".
  std::vector<std::string> TempFiles() {
    std::vector<std::string> temps;
    for (const auto& path : env.files.FilesBelow(Paths::Root()))
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) temps.push_back(path);
    return temps;
  }

  FakeEnv env;
  platform::Env::Scope scope{env};
};

// The first save creates jobs.xml without a .previous file, and the second moves the first content
// there. Each file's text must equal FormatJobs of what was saved. Reloading shows that the
// non-ASCII name survives and that the Id of the saved list comes back unchanged.
TEST_F(StorageSaveTest, SecondSaveKeepsTheFirstAsPreviousAndLeavesNoTemp) {
  const JobList first = Jobs({"Birinci"});
  const JobList second = Jobs({"Birinci", "İkinci"});
  Storage::SaveJobs(first);
  EXPECT_EQ(env.files.Content(Paths::Jobs()), Storage::FormatJobs(first));
  EXPECT_FALSE(env.files.Exists(Paths::Jobs() + ".previous"));

  Storage::SaveJobs(second);
  EXPECT_EQ(env.files.Content(Paths::Jobs()), Storage::FormatJobs(second));
  EXPECT_EQ(env.files.Content(Paths::Jobs() + ".previous"), Storage::FormatJobs(first));
  EXPECT_TRUE(TempFiles().empty());

  JobList loaded = Storage::LoadJobs();
  ASSERT_EQ(loaded.Items.size(), 2u);
  EXPECT_EQ(loaded.Items[1].Name, "İkinci");
  EXPECT_EQ(loaded.Items[0].Id, second.Items[0].Id);
}

// Records every filesystem call except stats and folder creation during a first status save; five
// are expected. The temp name is the store path, a dot, 32 lowercase hex digits and ".tmp". With a
// store path of length n, the temp is n + 1 + 32 + 4 = n + 37 characters long.
TEST_F(StorageSaveTest, TheTempFileIsCreatedNewBesideTheStoreAndFlushed) {
  std::vector<std::pair<FsOp, std::string>> calls;
  env.files.SetOperationHook([&](FsOp op, const std::string& path) {
    if (op != FsOp::kStat && op != FsOp::kCreateDirectories) calls.emplace_back(op, path);
  });
  Storage::SaveStatuses(StatusList{{JobStatus()}});
  // Cleared right after the save, so the hook, which holds the local calls vector by reference, is
  // not called by later work.
  env.files.SetOperationHook(nullptr);

  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].first, FsOp::kCreateNew);
  const std::string& temp = calls[0].second;
  const std::string prefix = Paths::Statuses() + ".";
  ASSERT_EQ(temp.size(), prefix.size() + 32 + 4) << temp;
  EXPECT_EQ(temp.compare(0, prefix.size(), prefix), 0) << temp;
  EXPECT_EQ(temp.substr(prefix.size() + 32), ".tmp");
  EXPECT_EQ(temp.substr(prefix.size(), 32).find_first_not_of("0123456789abcdef"),
            std::string::npos);
  EXPECT_EQ(calls[1].first, FsOp::kWrite);
  EXPECT_EQ(calls[2].first, FsOp::kFlush);
  EXPECT_EQ(calls[3].first, FsOp::kClose);
  EXPECT_EQ(calls[4].first, FsOp::kRename);  // the store did not exist yet
}

// The second save replaces an existing store. The access list set between the two saves must still
// be on the new file.
TEST_F(StorageSaveTest, ReplacedStoreKeepsItsAccessList) {
  Storage::SaveJobs(Jobs({"a"}));
  env.files.SetSecurity(Paths::Jobs(), "SYSTEM ve Administrators");
  Storage::SaveJobs(Jobs({"b"}));
  EXPECT_EQ(env.files.Security(Paths::Jobs()), "SYSTEM ve Administrators");
}

// storeExists decides whether a first save runs before the fault is armed. inject arms the fault.
// code is the error the failing save must report.
struct SaveFault {
  const char* name;
  bool storeExists;
  std::function<void(FakeEnv&)> inject;
  int code;
};

// HoldExclusive on jobs.xml makes the replace fail with a sharing violation. DiskFullOnFirstSave
// and RenameRefused run with no store, which covers the very first write and the rename path.
const SaveFault kSaveFaults[] = {
    {"TempAccessDenied", true,
     [](FakeEnv& e) { e.files.FailNext(FsOp::kCreateNew, "*.tmp", winerr::kAccessDenied); },
     winerr::kAccessDenied},
    {"DiskFullWhileWriting", true, [](FakeEnv& e) { e.files.SetDiskFullAfter(20); },
     winerr::kDiskFull},
    {"DiskFullOnFirstSave", false, [](FakeEnv& e) { e.files.SetDiskFullAfter(0); },
     winerr::kDiskFull},
    {"FlushFails", true,
     [](FakeEnv& e) { e.files.FailNext(FsOp::kFlush, "", winerr::kDiskFull); },
     winerr::kDiskFull},
    {"ReplaceRefused", true,
     [](FakeEnv& e) { e.files.FailNext(FsOp::kReplace, "", winerr::kAccessDenied); },
     winerr::kAccessDenied},
    {"StoreHeldByAnotherProcess", true,
     [](FakeEnv& e) { e.files.HoldExclusive(Paths::Jobs()); }, winerr::kSharingViolation},
    {"RenameRefused", false,
     [](FakeEnv& e) { e.files.FailNext(FsOp::kRename, "", winerr::kAccessDenied); },
     winerr::kAccessDenied},
};

class SaveFaultTest : public StorageSaveTest, public ::testing::WithParamInterface<SaveFault> {};

// The failing save writes two jobs over one old job. Its error code and its message prefix must
// both match the fault.
TEST_P(SaveFaultTest, FailedSaveKeepsTheStoreAndRemovesTheTemp) {
  const SaveFault& fault = GetParam();
  const JobList old = Jobs({"Eski"});
  if (fault.storeExists) Storage::SaveJobs(old);
  fault.inject(env);

  try {
    Storage::SaveJobs(Jobs({"Yeni", "Daha yeni"}));
    FAIL() << "the save succeeded";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), fault.code) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind(SystemMessage(fault.code), 0), 0u) << e.what();
  }
  // Both run for every case, so the temp check and the reload below are not blocked by a leftover
  // fault or hold.
  env.files.ClearFaults();
  env.files.ReleaseExclusive(Paths::Jobs());

  EXPECT_TRUE(TempFiles().empty());
  // Either the old store's exact text and Id remain, or, when there was no store, none appears.
  if (fault.storeExists) {
    EXPECT_EQ(env.files.Content(Paths::Jobs()), Storage::FormatJobs(old));
    EXPECT_EQ(Storage::LoadJobs().Items.at(0).Id, old.Items[0].Id);
  } else {
    EXPECT_FALSE(env.files.Exists(Paths::Jobs()));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaultTest, ::testing::ValuesIn(kSaveFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// The replace fails, and then deleting the temp fails too. The thrown code must still be the
// replace's access denied, not the cleanup's sharing violation, and the old store must still load.
TEST_F(StorageSaveTest, AFailingTempCleanupDoesNotHideTheSaveError) {
  Storage::SaveJobs(Jobs({"Eski"}));
  env.files.FailNext(FsOp::kReplace, "", winerr::kAccessDenied);
  env.files.FailNext(FsOp::kDelete, "*.tmp", winerr::kSharingViolation);
  try {
    Storage::SaveJobs(Jobs({"Yeni"}));
    FAIL() << "the save succeeded";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kAccessDenied);
  }
  EXPECT_EQ(Storage::LoadJobs().Items.at(0).Name, "Eski");
}

// Statuses are saved for two jobs, then the job list shrinks to one. Two later load-modify-save
// rounds touch only the first status. The removed job's status must still come back with its
// result and count unchanged.
TEST_F(StorageSaveTest, StatusOfADeletedJobIsWrittenAgainByLaterSaves) {
  JobStatus kept, deleted;
  kept.JobId = "kept";
  deleted.JobId = "deleted";
  deleted.Result = kResultSuccess;
  deleted.Copied = 9;
  Storage::SaveStatuses(StatusList{{kept, deleted}});
  Storage::SaveJobs(Jobs({"sadece biri kaldı"}));

  for (int run = 1; run <= 2; ++run) {
    StatusList list = Storage::LoadStatuses();
    list.Items.at(0).Copied = run;
    list.Items.at(0).Result = kResultPartial;
    Storage::SaveStatuses(list);
  }
  StatusList after = Storage::LoadStatuses();
  ASSERT_EQ(after.Items.size(), 2u);
  EXPECT_EQ(after.Items[0].Copied, 2);
  EXPECT_EQ(after.Items[1].JobId, "deleted");
  EXPECT_EQ(after.Items[1].Result, kResultSuccess);
  EXPECT_EQ(after.Items[1].Copied, 9);
}

// Two threads save both stores and two threads load them, 25 rounds each. A loaded job list must
// be empty (nothing saved yet) or hold both jobs, never a partial list. No call may throw, and no
// temp file may be left afterwards.
TEST_F(StorageSaveTest, ConcurrentSavesAndLoadsInOneProcessNeverFail) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        try {
          if (t % 2 == 0) {
            Storage::SaveJobs(Jobs({"a", "b"}));
            Storage::SaveStatuses(StatusList{{JobStatus()}});
          } else {
            JobList jobs = Storage::LoadJobs();
            if (!jobs.Items.empty() && jobs.Items.size() != 2) ++failures;
            Storage::LoadStatuses();
          }
        } catch (const ZevaError&) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
}  // namespace zeva
