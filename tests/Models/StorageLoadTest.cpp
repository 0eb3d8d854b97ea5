/*
 * Exercises the load side of Storage against a FakeEnv that the fixture makes the active
 * environment for each test. Missing stores load as empty lists and create only the data folders,
 * while well-formed jobs and statuses files are parsed. Each malformed document in a table must
 * make the whole load throw ZevaError with a prefix naming the file, and the file must stay
 * byte-for-byte unchanged with no side file left. Further tests check that read failures and
 * folder-creation failures surface the platform error code and its system message, for loads and
 * saves alike.
 */
#include <gtest/gtest.h>

#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/fake/FakeEnv.h"

namespace zeva {
namespace {

using platform::fake::FakeEnv;
using platform::fake::FsOp;

// Each test gets a fresh FakeEnv. The Scope member is declared after env, so it is built after env
// and destroyed before it, and env stays the active environment for the whole test body.
class StorageLoadTest : public ::testing::Test {
 protected:
  // Lists the plain files directly under the data root and skips folders such as the log and
  // requests folders. Tests use it to prove that a load or a failed save left no extra file beside
  // the stores.
  std::vector<std::string> StoreFolderFiles() {
    std::vector<std::string> names;
    for (const auto& entry : env.files.List(Paths::Root()))
      if (!entry.info.isDirectory) names.push_back(entry.name);
    return names;
  }

  FakeEnv env;
  platform::Env::Scope scope{env};
};

// Neither store exists yet. Both loads still return empty lists, yet they create the root, log and
// requests folders. The empty StoreFolderFiles shows that a load writes no default store file.
TEST_F(StorageLoadTest, MissingStoresLoadEmptyAndOnlyTheFoldersAreCreated) {
  EXPECT_TRUE(Storage::LoadJobs().Items.empty());
  EXPECT_TRUE(Storage::LoadStatuses().Items.empty());
  for (const std::string& folder : {Paths::Root(), Paths::LogDir(), Paths::Requests()})
    EXPECT_TRUE(env.files.Stat(folder).isDirectory) << folder;
  EXPECT_TRUE(StoreFolderFiles().empty());
}

TEST_F(StorageLoadTest, StoresAreReadFromTheDataFolder) {
  // Two jobs with only an Id each. The statuses text has three bytes before its root element,
  // which the loader must tolerate.
  env.files.PutFile(Paths::Jobs(),
                    "<BackupJobs><Job><Id>aa</Id></Job><Job><Id>bb</Id></Job></BackupJobs>");
  env.files.PutFile(Paths::Statuses(),
                    "\xEF\xBB\xBF<BackupStatuses><Status><JobId>aa</JobId><Copied>4</Copied>"
                    "</Status></BackupStatuses>");
  JobList jobs = Storage::LoadJobs();
  ASSERT_EQ(jobs.Items.size(), 2u);
  EXPECT_EQ(jobs.Items[1].Id, "bb");
  StatusList statuses = Storage::LoadStatuses();
  ASSERT_EQ(statuses.Items.size(), 1u);
  EXPECT_EQ(statuses.Items[0].Copied, 4);
  // No Result element is in the file, so this checks the value a status gets when that element is
  // absent.
  EXPECT_EQ(statuses.Items[0].Result, "Henüz çalışmadı");
}

// One malformed store. The name becomes the test instance's name, so it must be a unique valid
// identifier.
struct BadDocument {
  const char* name;
  bool jobs;  // jobs.xml, else status.xml
  const char* xml;
};

// Enum and flag values must match their spelling exactly, and numbers must be whole 32-bit
// decimals: 2147483648 is one past the largest int32 and -2147483649 one below the smallest. The
// XML must be well-formed with one matching root, and status times need seconds and in-range
// fields. BadValueInLastJobOnly shows that one bad job fails the whole list instead of being
// skipped.
const BadDocument kBadDocuments[] = {
    {"EnumInOtherLetterCase", true,
     "<BackupJobs><Job><ScheduleMode>daily</ScheduleMode></Job></BackupJobs>"},
    {"UnknownConflictMode", true,
     "<BackupJobs><Job><ConflictMode>Newer</ConflictMode></Job></BackupJobs>"},
    {"WeekDayWithBlanks", true, "<BackupJobs><Job><WeekDay> Monday</WeekDay></Job></BackupJobs>"},
    {"FlagInOtherLetterCase", true, "<BackupJobs><Job><Enabled>True</Enabled></Job></BackupJobs>"},
    {"FlagWord", true, "<BackupJobs><Job><KeepVersions>evet</KeepVersions></Job></BackupJobs>"},
    {"NonNumber", true,
     "<BackupJobs><Job><IntervalMinutes>60dk</IntervalMinutes></Job></BackupJobs>"},
    {"EmptyNumber", true, "<BackupJobs><Job><RetryCount/></Job></BackupJobs>"},
    {"Decimal", true, "<BackupJobs><Job><RetryCount>3.0</RetryCount></Job></BackupJobs>"},
    {"AboveInt32", true,
     "<BackupJobs><Job><IntervalMinutes>2147483648</IntervalMinutes></Job></BackupJobs>"},
    {"BelowInt32", true,
     "<BackupJobs><Job><RetentionDays>-2147483649</RetentionDays></Job></BackupJobs>"},
    {"BadValueInLastJobOnly", true,
     "<BackupJobs><Job><Id>a</Id></Job><Job><Id>b</Id><RetryCount>x</RetryCount></Job>"
     "</BackupJobs>"},
    {"MismatchedTags", true, "<BackupJobs><Job><Name>x</Job></Name></BackupJobs>"},
    {"UnclosedRoot", true, "<BackupJobs><Job><Id>a</Id></Job>"},
    {"TwoRoots", true, "<BackupJobs/><BackupJobs/>"},
    {"TextAfterRoot", true, "<BackupJobs/>fazla"},
    {"UndefinedEntity", true, "<BackupJobs><Job><Name>&nbsp;</Name></Job></BackupJobs>"},
    {"BareAmpersand", true, "<BackupJobs><Job><Name>A & B</Name></Job></BackupJobs>"},
    {"DuplicateAttribute", true, "<BackupJobs a=\"1\" a=\"2\"/>"},
    // The twin names end the buffer after a longer name: comparing them must
    // not read past either (found by fuzz/status_xml).
    {"DuplicateAttributeAfterALongerName", false,
     "<BackupStatuses><Status uzun-bir-\xC3\xB6znitelik-ad\xC4\xB1-uzun-bir-\xC3\xB6znitelik=\"0\" "
     "a=\"1\" a=\"2\"/></BackupStatuses>"},
    {"WrongRoot", true, "<BackupStatuses/>"},
    {"EmptyFile", true, ""},
    {"StatusTimeOutOfRange", false,
     "<BackupStatuses><Status><LastAttemptUtc>2026-13-01T00:00:00Z</LastAttemptUtc></Status>"
     "</BackupStatuses>"},
    {"StatusTimeWithoutSeconds", false,
     "<BackupStatuses><Status><LastSuccessUtc>2026-01-01T10:00</LastSuccessUtc></Status>"
     "</BackupStatuses>"},
    {"StatusCountNotANumber", false,
     "<BackupStatuses><Status><Copied>1e3</Copied></Status></BackupStatuses>"},
    {"StatusTruncated", false, "<BackupStatuses><Status><JobId>a</Jo"},
};

class BadDocumentTest : public StorageLoadTest,
                        public ::testing::WithParamInterface<BadDocument> {};

// The load must throw a ZevaError whose message starts with the fixed prefix for that store;
// rfind(prefix, 0) == 0 is a starts-with test. Afterwards the file must hold exactly the input and
// be the only plain file in the root.
TEST_P(BadDocumentTest, FailsTheWholeLoadAndLeavesTheFileAsItWas) {
  const BadDocument& bad = GetParam();
  const std::string path = bad.jobs ? Paths::Jobs() : Paths::Statuses();
  env.files.PutFile(path, bad.xml);
  try {
    if (bad.jobs)
      Storage::LoadJobs();
    else
      Storage::LoadStatuses();
    // FAIL() returns from the test body, so the content checks below only run when the load threw.
    FAIL() << "the load succeeded";
  } catch (const ZevaError& e) {
    const std::string prefix = bad.jobs ? "jobs.xml okunamadı: " : "status.xml okunamadı: ";
    EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
  }
  EXPECT_EQ(env.files.Content(path), bad.xml);
  EXPECT_EQ(StoreFolderFiles().size(), 1u);  // no .previous, no temp file
}

// Names each instance after its case's name field, so a failing document is identified by name in
// the output.
INSTANTIATE_TEST_SUITE_P(Documents, BadDocumentTest, ::testing::ValuesIn(kBadDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

// Two read failures. An exclusive hold on jobs.xml must give a sharing violation whose message
// begins with the system text for that code. An access-denied read fault armed on status.xml must
// give that code.
TEST_F(StorageLoadTest, UnreadableStoreFailsWithTheSystemMessage) {
  env.files.PutFile(Paths::Jobs(), "<BackupJobs/>");
  env.files.HoldExclusive(Paths::Jobs());
  try {
    Storage::LoadJobs();
    FAIL() << "no error";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kSharingViolation);
    EXPECT_EQ(std::string(e.what()).rfind(SystemMessage(winerr::kSharingViolation), 0), 0u);
  }
  // The hold is released first so it cannot affect the status.xml half of the test.
  env.files.ReleaseExclusive(Paths::Jobs());
  env.files.FailNext(FsOp::kReadAll, Paths::Statuses(), winerr::kAccessDenied);
  env.files.PutFile(Paths::Statuses(), "<BackupStatuses/>");
  try {
    Storage::LoadStatuses();
    FAIL() << "no error";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), winerr::kAccessDenied);
  }
}

// Creating the root folder is always refused. Each of the four store operations must then throw
// access denied, which shows that loads and saves both create the data folder before touching a
// store. The root must still not exist afterwards.
TEST_F(StorageLoadTest, DataFolderThatCannotBeCreatedFailsLoadAndSave) {
  env.files.FailAlways(FsOp::kCreateDirectories, Paths::Root(), winerr::kAccessDenied);
  // The unary + turns each captureless lambda into a plain function pointer, so the braced list
  // has one element type for the range-for.
  for (auto operation : {+[] { Storage::LoadJobs(); }, +[] { Storage::SaveJobs(JobList{}); },
                         +[] { Storage::LoadStatuses(); },
                         +[] { Storage::SaveStatuses(StatusList{}); }}) {
    try {
      operation();
      // ADD_FAILURE instead of FAIL, so the loop goes on to the remaining operations.
      ADD_FAILURE() << "no error";
    } catch (const ZevaError& e) {
      EXPECT_EQ(e.code(), winerr::kAccessDenied);
    }
  }
  EXPECT_FALSE(env.files.Exists(Paths::Root()));
}

}  // namespace
}  // namespace zeva
