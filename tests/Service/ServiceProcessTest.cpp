// The real `ZevaBilgisayarYedekleme --service` in a temporary installation:
// what it runs, what it leaves, how it stops, and how the service manager
// layer of other processes sees it.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "Platform/Platform.h"
#include "Platform/linux/LinuxServiceControl.h"
#include "Platform/linux/ServiceCommands.h"
#include "ServiceProcess.h"

namespace zeva::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ServiceState;

// Each job role has its own id, so log lines can be counted per role.
constexpr const char* kScheduled = "11111111111111111111111111111111";
constexpr const char* kRequested = "22222222222222222222222222222222";
constexpr const char* kInvalid = "33333333333333333333333333333333";
constexpr const char* kPadded = "44444444444444444444444444444444";
constexpr const char* kLarge = "55555555555555555555555555555555";
constexpr const char* kServiceName = "ZevaBilgisayarYedekleme";
constexpr const char* kStartLine = "[system] ZevaBilgisayarYedekleme hizmeti başladı.";
constexpr const char* kStopLine =
    "[system] ZevaBilgisayarYedekleme hizmetine durma komutu gönderildi.";

// The log line that marks the start of a run of the job with this id.
std::string RunsOf(const std::string& id) { return "[" + id + "] DENETİMLİ YEDEKLEME BAŞLADI"; }

struct JobXml {
  std::string id, source, target;
  bool enabled = true;
  int bandwidthKBs = 0;
};

std::string JobsXml(const std::vector<JobXml>& jobs) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<BackupJobs>\n";
  for (const JobXml& job : jobs) {
    // The job name is built from the id's first character.
    xml += "  <Job><Id>" + job.id + "</Id><Name>Görev " + job.id.substr(0, 1) + "</Name>";
    xml += "<SourcePath>" + job.source + "</SourcePath>";
    // When target is empty, the TargetPath element is left out.
    if (!job.target.empty()) xml += "<TargetPath>" + job.target + "</TargetPath>";
    xml += "<Enabled>" + std::string(job.enabled ? "true" : "false") + "</Enabled>";
    xml += "<ScheduleMode>Interval</ScheduleMode><IntervalMinutes>60</IntervalMinutes>";
    xml += "<RequireDestinationIdentity>false</RequireDestinationIdentity>";
    xml += "<BandwidthLimitKBs>" + std::to_string(job.bandwidthKBs) + "</BandwidthLimitKBs>";
    xml += "</Job>\n";
  }
  return xml + "</BackupJobs>\n";
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  // With the error_code overload, a missing folder gives an empty list.
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    names.push_back(entry.path().filename().string());
  return names;
}

// The first partial transfer file below `folder`, if any.
std::optional<fs::path> PartFile(const std::string& folder) {
  std::error_code ignored;
  // The recursive walk returns the first .part file found at any depth. Errors end the walk
  // quietly.
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->path().extension() == ".part") return it->path();
  }
  return std::nullopt;
}

TEST(ServiceProcess, RunsDueJobsAndRequestsAndEndsCleanlyOnSigterm) {
  ServiceInstallation install;
  fs::create_directories(install.root + "/Kaynak");
  std::ofstream(install.root + "/Kaynak/not.txt") << "Merhaba dünya\n";
  const std::string source = install.WindowsPath("Kaynak");
  // The four jobs are one due by schedule, one disabled and run only on request, one with no
  // target, and one disabled and requested with padding.
  install.WriteJobs(JobsXml({
      {kScheduled, source, install.WindowsPath("Hedef1")},                 // never ran: due
      {kRequested, source, install.WindowsPath("Hedef2"), false},          // only on request
      {kInvalid, source, "", true},                                        // fails validation
      {kPadded, source, install.WindowsPath("Hedef4"), false},
  }));
  install.WriteRequest("a1", kRequested);
  install.WriteRequest("a2", kRequested);
  // An empty request names no job and is logged with empty text.
  install.WriteRequest("a3", "");
  install.WriteRequest("a4", std::string(" \t") + kPadded + "\r\n");
  const std::string unfinished = install.dataFolder + "/Requests/yarim.tmp";
  // This .tmp is written directly and never renamed. The watch reports any open, read, delete,
  // move or attribute change of it.
  std::ofstream(unfinished) << kPadded;
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(::inotify_add_watch(watch, unfinished.c_str(), IN_OPEN | IN_ACCESS | IN_DELETE_SELF |
                                                                IN_MOVE_SELF | IN_ATTRIB),
            0);

  // The test's own Services() now queries this installation.
  install.UseInTestProcess();
  platform::ServiceControl& services = platform::Env::Current().Services();
  ServiceProcess service(install);

  // The invalid job is due in every cycle, 8 seconds apart: two errors mean
  // two whole cycles have passed.
  const std::string invalidError = "[" + std::string(kInvalid) + "] Çalıştırma hatası: ";
  // Eventually waits up to its default 60 seconds.
  ASSERT_TRUE(Eventually([&] { return CountOf(install.LogText(), invalidError) >= 2; }))
      << install.LogText();
  EXPECT_EQ(services.Query(kServiceName), ServiceState::kRunning);

  const std::string log = install.LogText();
  EXPECT_EQ(CountOf(log, kStartLine), 1);
  EXPECT_EQ(CountOf(log, RunsOf(kScheduled)), 1) << "first cycle, then no longer due";
  EXPECT_EQ(CountOf(log, RunsOf(kRequested)), 2) << "disabled, run once per request";
  EXPECT_EQ(CountOf(log, RunsOf(kPadded)), 1) << "blanks and line end around the id";
  EXPECT_EQ(CountOf(log, "[system] Bilinmeyen görev kimliği: \r\n"), 1) << log;
  // All four requests were consumed, and only the untouched .tmp remains.
  EXPECT_EQ(FilesIn(install.dataFolder + "/Requests"), std::vector<std::string>{"yarim.tmp"});
  EXPECT_TRUE(fs::exists(install.root + "/Hedef1/not.txt"));
  EXPECT_TRUE(fs::exists(install.root + "/Hedef2/not.txt"));
  const std::string statuses = install.Read("status.xml");
  EXPECT_EQ(statuses.find(kInvalid), std::string::npos) << "a failed start records nothing";
  EXPECT_NE(statuses.find(kScheduled), std::string::npos);
  char events[4096];
  // The descriptor is non-blocking, so with no events read returns -1. A result of 0 or less means
  // the .tmp file raised no event.
  EXPECT_LE(::read(watch, events, sizeof events), 0) << "the .tmp file was touched";
  ::close(watch);

  service.Signal(SIGTERM);
  // A clean exit gives code 0, logs the stop line once and removes the pid file.
  EXPECT_EQ(service.WaitForExit(60s), 0);
  EXPECT_EQ(CountOf(install.LogText(), kStopLine), 1);
  EXPECT_FALSE(fs::exists(install.PidFile())) << "a clean stop removes the pid file";
  EXPECT_EQ(services.Query(kServiceName), ServiceState::kStopped);
}

TEST(ServiceProcess, SigtermDuringALargeCopyCancelsItKeepsWaitingRequestsAndTheNextRunResumes) {
  ServiceInstallation install;
  fs::create_directories(install.root + "/Kaynak");
  // This is 24 << 20 = 25,165,824 bytes, filled 8 bytes at a time from a fixed seed, so every run
  // copies the same data.
  std::string data(24 << 20, '\0');
  std::mt19937_64 random(2);
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    uint64_t value = random();
    std::memcpy(&data[i], &value, 8);
  }
  std::ofstream(install.root + "/Kaynak/buyuk.bin", std::ios::binary) << data;
  const std::string source = install.WindowsPath("Kaynak"), target = install.WindowsPath("Hedef");
  // With 2048 as the limit the copy takes long enough to be stopped midway. Two requests each ask
  // for the job.
  install.WriteJobs(JobsXml({{kLarge, source, target, false, 2048}}));
  install.WriteRequest("b1", kLarge);
  install.WriteRequest("b2", kLarge);

  uintmax_t partSize = 0;
  ino_t partInode = 0;
  {
    ServiceProcess service(install);
    ASSERT_TRUE(Eventually([&] {
      std::optional<fs::path> part = PartFile(install.root + "/Hedef");
      std::error_code ignored;
      // The copy counts as under way once the partial file holds at least 2 MiB. file_size returns
      // -1 on error, and that value is excluded.
      return part && fs::file_size(*part, ignored) >= (2u << 20) &&
             fs::file_size(*part, ignored) != static_cast<uintmax_t>(-1);
    })) << install.LogText();

    service.Signal(SIGTERM);
    // The contract of a stop: the process is gone within 15 seconds.
    EXPECT_EQ(service.WaitForExit(15s), 0);
  }
  EXPECT_NE(install.Read("status.xml").find("<Result>Durduruldu</Result>"), std::string::npos)
      << install.Read("status.xml");
  EXPECT_NE(install.Read("Reports/overview.log").find("DURDURULDU"), std::string::npos);
  EXPECT_EQ(CountOf(install.LogText(), kStopLine), 1);
  // The request being run was consumed. The other request is still waiting.
  EXPECT_EQ(FilesIn(install.dataFolder + "/Requests").size(), 1u) << "the untaken request stays";
  std::optional<fs::path> part = PartFile(install.root + "/Hedef");
  ASSERT_TRUE(part.has_value()) << "the partial transfer is kept";
  struct stat partStat {};
  ASSERT_EQ(::stat(part->c_str(), &partStat), 0);
  partSize = static_cast<uintmax_t>(partStat.st_size);
  // The size and inode are kept so the restarted run can be checked against them.
  partInode = partStat.st_ino;

  // A faster limit from the next cycle on; the waiting request runs the job.
  install.WriteJobs(JobsXml({{kLarge, source, target, false, 8192}}));
  ServiceProcess restarted(install);
  std::vector<std::pair<ino_t, uintmax_t>> seen;
  // While the .part file exists, each poll samples its inode and size. Once it is gone, the poll
  // waits for a success status.
  ASSERT_TRUE(Eventually([&] {
    struct stat now {};
    if (::stat(part->c_str(), &now) == 0) {
      seen.emplace_back(now.st_ino, static_cast<uintmax_t>(now.st_size));
      return false;
    }
    return install.Read("status.xml").find("<Result>Başarılı</Result>") != std::string::npos;
  })) << install.LogText();
  EXPECT_FALSE(seen.empty()) << "the resumed run was never watched";
  for (const auto& [inode, size] : seen) {
    // The same inode and a size never below the stopped one mean the transfer resumed rather than
    // started over.
    EXPECT_EQ(inode, partInode) << "the partial file was started anew";
    EXPECT_GE(size, partSize) << "the partial file was started anew";
  }
  EXPECT_TRUE(FilesIn(install.dataFolder + "/Requests").empty());
  std::ifstream copied(install.root + "/Hedef/buyuk.bin", std::ios::binary);
  std::string copy((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(copy == data) << "the resumed copy differs from the source";

  restarted.Signal(SIGTERM);
  EXPECT_EQ(restarted.WaitForExit(60s), 0);
}

TEST(ServiceProcess, OtherProcessesSeeTheServiceRunningOnlyWhileItLives) {
  ServiceInstallation install;
  install.UseInTestProcess();
  platform::ServiceControl& services = platform::Env::Current().Services();
  EXPECT_EQ(services.Query(kServiceName), ServiceState::kStopped);

  {
    ServiceProcess byHand(install);
    ASSERT_TRUE(Eventually([&] { return services.Query(kServiceName) == ServiceState::kRunning; }));
    // A killed process cannot remove its pid file.
    byHand.Signal(SIGKILL);
    EXPECT_EQ(byHand.WaitForExit(60s), 128 + SIGKILL);
  }
  EXPECT_TRUE(fs::exists(install.PidFile())) << "a killed service leaves its file";
  // Query does not trust a pid file whose process is gone.
  EXPECT_EQ(services.Query(kServiceName), ServiceState::kStopped) << "the stale file is not believed";

  if (platform::linux_impl::SystemdRunsMachine()) {
    GTEST_SKIP() << "start and stop go through systemd on this machine";
  }
  // Start through the manager replaces the stale file; a second start is refused.
  services.Start(kServiceName);
  EXPECT_EQ(services.Query(kServiceName), ServiceState::kRunning);
  try {
    services.Start(kServiceName);
    ADD_FAILURE() << "a second start was accepted";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), platform::service_errors::kAlreadyRunning);
  }
  // The pid is read while the service runs, so it can be checked for liveness after the stop.
  int pid = 0;
  std::ifstream(install.PidFile()) >> pid;
  ASSERT_GT(pid, 0);
  services.Stop(kServiceName);
  EXPECT_EQ(services.Query(kServiceName), ServiceState::kStopped);
  EXPECT_FALSE(fs::exists(install.PidFile()));
  // Stopped means ended: an update may replace the program file right away.
  EXPECT_FALSE(platform::linux_impl::ProcessAlive(pid));
  try {
    services.Stop(kServiceName);
    ADD_FAILURE() << "a stop of a stopped service was accepted";
  } catch (const ZevaError& e) {
    EXPECT_EQ(e.code(), platform::service_errors::kNotActive);
  }
  const std::string log = install.LogText();
  // Both the by-hand run and the managed run log a start line.
  EXPECT_EQ(CountOf(log, kStartLine), 2);
  EXPECT_EQ(CountOf(log, kStopLine), 1) << "the killed one wrote none";
}

TEST(ServiceProcess, AStartThatFailsIsReportedAsFailed) {
  if (platform::linux_impl::SystemdRunsMachine()) {
    GTEST_SKIP() << "start and stop go through systemd on this machine";
  }
  ServiceInstallation install;
  // A file where the data folder belongs: the service cannot prepare its folders.
  std::ofstream(install.dataFolder) << "klasör değil";
  install.UseInTestProcess();
  platform::ServiceControl& services = platform::Env::Current().Services();
  try {
    services.Start(kServiceName);
    ADD_FAILURE() << "a failed start was reported as started";
  } catch (const ZevaError& e) {
    // A start whose process does not come up is reported as not active.
    EXPECT_EQ(e.code(), platform::service_errors::kNotActive) << e.what();
  }
  EXPECT_EQ(services.Query(kServiceName), ServiceState::kStopped);
  EXPECT_FALSE(fs::exists(install.PidFile()));
}

// Whether the service runs is the same answer for root and for an ordinary
// user, also when the service runs under the unit's UMask=0077.
TEST(ServiceProcess, RootAndAnUnprivilegedCallerSeeTheSameState) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
  ServiceInstallation install;
  // mkdtemp creates the folder with mode 0700. Mode 0755 lets the user nobody reach the files
  // inside it.
  ASSERT_EQ(::chmod(install.root.c_str(), 0755), 0);
  install.WriteJobs(JobsXml({}));
  install.UseInTestProcess();
  platform::ServiceControl& services = platform::Env::Current().Services();
  // The state as the user nobody gets it, in a child process.
  auto askAsNobody = [] {
    // The child drops to uid and gid 65534 and reports the queried state as its exit code. It
    // exits with 99 when the drop fails.
    pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      ::_exit(static_cast<int>(platform::Env::Current().Services().Query(kServiceName)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  // The fork in ServiceProcess inherits this umask, so the service runs under 077. The test's own
  // umask is restored right after.
  const mode_t previous = ::umask(077);
  ServiceProcess service(install);
  ::umask(previous);
  ASSERT_TRUE(Eventually([&] { return services.Query(kServiceName) == ServiceState::kRunning; }))
      << install.LogText();
  EXPECT_EQ(askAsNobody(), static_cast<int>(ServiceState::kRunning));

  service.Signal(SIGTERM);
  EXPECT_EQ(service.WaitForExit(60s), 0);
  // After the stop, nobody gets the same answer as root.
  EXPECT_EQ(askAsNobody(), static_cast<int>(services.Query(kServiceName)));
}

}  // namespace
}  // namespace zeva::testing
