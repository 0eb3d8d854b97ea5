// What the main window's commands do after the gate, with a recording fake
// in place of the dialogs.

#include <gtest/gtest.h>

#include <deque>

#include "BackupService/BackupWindowsService.h"
#include "Gui/GuiTestData.h"
#include "MainForm/Commands.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "NetworkCredentials/NetworkCredentialStore.h"
#include "Platform/fake/FakeDesktop.h"

namespace zeva {
namespace {

using namespace guitest;

// Records every call in order; answers from queues.
class FakeUi : public MainForm::MainFormUi {
 public:
  // Returned by every RequireLogin call; false stands for a refused login gate.
  bool loginAnswer = true;
  // AskYesNo consumes one answer per call; an empty queue answers no.
  std::deque<bool> answers;
  // Returned by EditJob; nullopt acts as a cancelled editor.
  std::optional<BackupJob> editorResult;
  // Each UI call is recorded as text, with title and body joined by "|", so a test can compare the
  // whole sequence at once.
  std::vector<std::string> calls;
  // Copies of the jobs passed to StartLocalRun, so a test can check which job ran.
  std::vector<BackupJob> localRuns;

  bool RequireLogin() override {
    calls.push_back("login");
    return loginAnswer;
  }
  void ShowInfo(const std::string& title, const std::string& text) override {
    calls.push_back("info:" + title + "|" + text);
  }
  void ShowWarning(const std::string& title, const std::string& text) override {
    calls.push_back("warning:" + title + "|" + text);
  }
  void ShowError(const std::string& text) override { calls.push_back("error:" + text); }
  bool AskYesNo(const std::string& title, const std::string& text) override {
    calls.push_back("ask:" + title + "|" + text);
    // The front is read only when the queue is non-empty, and only then popped, so running out of
    // answers gives false and never touches an empty deque.
    bool yes = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return yes;
  }
  std::optional<BackupJob> EditJob(const BackupJob* job) override {
    // "edit:new" marks the Add path, where the editor gets no job.
    calls.push_back(job ? "edit:" + job->Id : "edit:new");
    return editorResult;
  }
  void StartLocalRun(const BackupJob& job) override {
    calls.push_back("run:" + job.Id);
    localRuns.push_back(job);
  }
  void ShowHyperV() override { calls.push_back("hyperv"); }
  void RefreshList() override { calls.push_back("refresh"); }
  void BringForward() override { calls.push_back("forward"); }
};

// env, with its fake files and services, comes from GuiEnv.
class CommandsTest : public ::testing::Test, protected GuiEnv {
 protected:
  FakeUi ui;
  platform::fake::FakeDesktop desktop;
  MainForm::Commands commands{ui, desktop, "www.zevabilgisayar.com.tr"};

  // Returns an empty list when the request folder does not exist, so "no request" can be asserted
  // without creating the folder.
  std::vector<std::string> RequestFiles() {
    std::vector<std::string> names;
    if (!env.files.Exists(Paths::Requests())) return names;
    for (const platform::DirEntry& e : env.files.List(Paths::Requests())) names.push_back(e.name);
    return names;
  }
};

// With no job, each of the three commands records login before the "select a job" notice, so the
// login gate runs before the selection check.
TEST_F(CommandsTest, TheGateComesFirstAndOnlyThenTheSelection) {
  const std::string selectJob = "info:Zeva Bilgisayar Yedekleme|Bir görev seçin.";
  commands.Edit(nullptr);
  commands.Delete(nullptr);
  commands.RunNow(nullptr);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"login", selectJob, "login", selectJob, "login",
                                                selectJob}));

  // A refused login: nothing else happens, whatever the command.
  ui.calls.clear();
  ui.loginAnswer = false;
  BackupJob job = Job(kJobA, "Bir");
  commands.Add();
  commands.Edit(&job);
  commands.Delete(&job);
  commands.RunNow(&job);
  commands.OpenLogs();
  commands.OpenHyperV();
  commands.OpenWebsite();
  commands.ShowWindow();
  commands.ShowHistory();
  commands.ShowLastBackup([] { return std::string("x"); });
  // With the login refused, each of the ten calls records only "login". ConfirmExit also returns
  // false, and nothing is opened on the desktop.
  EXPECT_EQ(ui.calls, std::vector<std::string>(10, "login"));
  EXPECT_FALSE(commands.ConfirmExit());
  EXPECT_TRUE(desktop.OpenedFolders().empty());
  EXPECT_TRUE(desktop.OpenedWebAddresses().empty());
}

TEST_F(CommandsTest, RunNowWithTheServiceRunningLeavesExactlyOneRequest) {
  // With the service running, RunNow queues the job as a request file and does not run it in this
  // window.
  env.services.SetState(BackupService::kServiceName, platform::ServiceState::kRunning);
  BackupJob job = Job(kJobA, "Bir");
  commands.RunNow(&job);

  std::vector<std::string> files = RequestFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string& name = files[0];
  // The name is 32 characters followed by ".request".
  ASSERT_EQ(name.size(), 32u + std::string(".request").size()) << name;
  EXPECT_EQ(name.substr(32), ".request");
  // find_first_not_of returning 32 proves that the first 32 characters are all lowercase hex and
  // that the next one is the dot. The file holds just the job id.
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 32u);
  EXPECT_EQ(env.files.Content(Paths::Join(Paths::Requests(), name)), kJobA);
  EXPECT_EQ(ui.calls.back(),
            "info:İşlem Sıraya Alındı|Görev Windows hizmeti kuyruğuna eklendi. İşlem "
            "kayıtlarından takip edebilirsiniz.");
  EXPECT_TRUE(ui.localRuns.empty());
}

TEST_F(CommandsTest, RunNowWithoutARunningServiceAsksAndWritesNoRequest) {
  const std::string question =
      "ask:Manuel Yedekleme|Windows hizmeti çalışmıyor. Görev bu yönetim penceresinin "
      "yetkileriyle çalıştırılsın mı?";
  BackupJob job = Job(kJobA, "Bir");
  // Every non-running state, including StartPending, leads to the same question. With the answer
  // no, nothing follows it.
  for (platform::ServiceState state :
       {platform::ServiceState::kNotInstalledOrUnreachable, platform::ServiceState::kStopped,
        platform::ServiceState::kStartPending}) {
    env.services.SetState(BackupService::kServiceName, state);
    ui.calls.clear();
    ui.answers = {false};
    commands.RunNow(&job);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"login", question}));
  }
  // With the answer yes, the job runs through StartLocalRun, and still no request file is written.
  ui.answers = {true};
  commands.RunNow(&job);
  ASSERT_EQ(ui.localRuns.size(), 1u);
  EXPECT_EQ(ui.localRuns[0].Id, kJobA);
  EXPECT_TRUE(RequestFiles().empty());
}

TEST_F(CommandsTest, RunNowOfAnInvalidJobShowsTheValidationAndRunsNothing) {
  env.services.SetState(BackupService::kServiceName, platform::ServiceState::kRunning);
  // The target lies inside the source. The job is validated before it is queued, even with the
  // service running, and the error shown is Validate's own text.
  BackupJob job = Job(kJobA, "Bir", "C:\\Veri", "C:\\Veri\\Alt");
  commands.RunNow(&job);
  EXPECT_EQ(ui.calls.back(),
            "error:Kaynak ve hedef klasörleri aynı veya iç içe olamaz. Ayrı klasörler seçin.");
  EXPECT_TRUE(RequestFiles().empty());
}

TEST_F(CommandsTest, AddAndEditReadTheStoreAgainRightBeforeSaving) {
  Storage::SaveJobs(JobList{{Job(kJobA, "Bir")}});
  ui.editorResult = Job(kJobB, "İki");
  // Another process adds a job while the editor is open.
  Storage::SaveJobs(JobList{{Job(kJobA, "Bir"), Job(kJobC, "Üç")}});
  commands.Add();
  JobList jobs = Storage::LoadJobs();
  ASSERT_EQ(jobs.Items.size(), 3u);
  EXPECT_EQ(jobs.Items[2].Name, "İki");
  EXPECT_EQ(ui.calls.back(), "refresh");

  // Edit replaces the entry with the matching Id in place, so the job keeps index 1.
  BackupJob selected = jobs.Items[1];
  ui.editorResult = selected;
  ui.editorResult->Name = "Üç (yeni)";
  commands.Edit(&selected);
  EXPECT_EQ(Storage::LoadJobs().Items[1].Name, "Üç (yeni)");

  ui.calls.clear();
  // A cancelled editor writes nothing. Even though every create of jobs.xml is set to fail, the
  // calls show no error after the editor.
  ui.editorResult.reset();  // Cancel: nothing is written
  env.files.FailAlways(platform::fake::FsOp::kCreateNew, "*jobs.xml*", winerr::kAccessDenied);
  commands.Edit(&selected);
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"login", "edit:" + selected.Id}));
}

TEST_F(CommandsTest, EditOfAJobDeletedMeanwhileSavesNothing) {
  Storage::SaveJobs(JobList{{Job(kJobA, "Bir"), Job(kJobB, "İki")}});
  BackupJob selected = Job(kJobB, "İki");
  ui.editorResult = selected;
  ui.editorResult->Name = "Değişti";
  // The selected job is gone from the store. Edit reports this, and the jobs file stays
  // byte-for-byte as it was.
  Storage::SaveJobs(JobList{{Job(kJobA, "Bir")}});  // deleted by another process
  const std::string before = env.files.Content(Paths::Jobs());

  commands.Edit(&selected);
  EXPECT_EQ(ui.calls.back(), "error:Görev artık mevcut değil.");
  EXPECT_EQ(env.files.Content(Paths::Jobs()), before);
}

TEST_F(CommandsTest, DeleteAsksThenRemovesTheJobAndItsCredentialButNoBackup) {
  BackupJob shared = Job(kJobB, "Ağ", "\\\\nas\\yedek\\veri");
  shared.UseNetworkCredentials = true;
  // Two entries share kJobB. A confirmed delete removes both entries and the stored credential for
  // that id, but leaves files in the backup target.
  Storage::SaveJobs(JobList{{Job(kJobA, "Bir"), shared, shared}});
  NetworkCredentialStore::Save(kJobB, "NAS\\yedekci", "gizli");
  env.files.PutFile("C:\\Yedek\\Hedef\\belge.txt", "yedek");

  // A "no" answer keeps all three entries.
  ui.answers = {false};
  commands.Delete(&shared);
  EXPECT_EQ(ui.calls.back(),
            "ask:Görevi Sil|'Ağ' görevini silmek istiyor musunuz?\nYedeklenmiş dosyalar silinmez.");
  EXPECT_EQ(Storage::LoadJobs().Items.size(), 3u);

  ui.answers = {true};
  commands.Delete(&shared);
  JobList jobs = Storage::LoadJobs();
  ASSERT_EQ(jobs.Items.size(), 1u);  // every job with that id
  EXPECT_EQ(jobs.Items[0].Id, kJobA);
  EXPECT_FALSE(NetworkCredentialStore::Exists(kJobB));
  EXPECT_TRUE(env.files.Exists("C:\\Yedek\\Hedef\\belge.txt"));
}

TEST_F(CommandsTest, LogsHyperVWebsiteAndHistory) {
  // OpenLogs creates the log folder if needed and opens it on the desktop.
  commands.OpenLogs();
  EXPECT_EQ(desktop.OpenedFolders(),
            std::vector<std::string>{"C:\\ProgramData\\ZevaBilgisayarYedekleme\\Logs"});
  EXPECT_TRUE(env.files.Exists(Paths::LogDir()));

  commands.OpenHyperV();
  EXPECT_EQ(ui.calls.back(), "hyperv");

  commands.OpenWebsite();
  EXPECT_EQ(desktop.OpenedWebAddresses(),
            std::vector<std::string>{"https://www.zevabilgisayar.com.tr"});
  // A failing open shows a warning that includes the system's text for the error code.
  desktop.openFailsWith = winerr::kFileNotFound;
  commands.OpenWebsite();
  EXPECT_EQ(ui.calls.back(),
            "warning:Zeva Bilgisayar Yedekleme|Web sitesi açılamadı: Sistem belirtilen dosyayı "
            "bulamıyor.");

  // With no status file, history shows an info saying there is no record yet. A corrupt status
  // file gives a warning; rfind(..., 0) == 0 tests that the text starts with the prefix.
  commands.ShowHistory();
  EXPECT_EQ(ui.calls.back(),
            "info:Zeva Bilgisayar Yedekleme - Son 10 İşlem|Henüz tamamlanmış yedekleme kaydı yok.");
  env.files.PutFile("C:\\ProgramData\\ZevaBilgisayarYedeklemeTrayStatusV2\\status.xml", "<bozuk");
  commands.ShowHistory();
  EXPECT_EQ(ui.calls.back().rfind("warning:Zeva Bilgisayar Yedekleme|Durum özeti okunamadı: ", 0),
            0u)
      << ui.calls.back();

  ui.calls.clear();
  // The refresh is recorded before the info that shows the callback's text.
  commands.ShowLastBackup([] { return std::string("ayrıntı"); });
  EXPECT_EQ(ui.calls, (std::vector<std::string>{
                          "login", "refresh", "info:Zeva Bilgisayar Yedekleme - Son Yedekleme|ayrıntı"}));
  ui.calls.clear();
  // ShowWindow brings the window forward first and then refreshes the list.
  commands.ShowWindow();
  EXPECT_EQ(ui.calls, (std::vector<std::string>{"login", "forward", "refresh"}));
}

TEST_F(CommandsTest, ALocalRunReportsItsCountsOnThreeLines) {
  env.files.PutFile("C:\\Veri\\Kaynak\\a.txt", "a");
  env.files.PutFile("C:\\Veri\\Kaynak\\b.txt", "b");
  // The default test job's source holds the two files put above, so both are copied.
  BackupResult result = MainForm::RunLocally(Job(kJobA, "Bir"));
  EXPECT_EQ(result.Copied, 2);
  EXPECT_EQ(MainForm::LocalRunReport(result), "Kopyalanan: 2\nAtlanan: 0\nHatalı: 0");
  // A job with an empty name throws ZevaError instead of running.
  EXPECT_THROW(MainForm::RunLocally(Job(kJobA, "")), ZevaError);
}

}  // namespace
}  // namespace zeva
