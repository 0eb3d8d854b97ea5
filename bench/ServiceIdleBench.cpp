// One idle cycle of the scheduling service: 100 jobs, none due, 100 statuses,
// no request waiting. That is the service's cost every 8 seconds: a read of
// jobs.xml, a listing of Requests and a read of status.xml. Real file system,
// temporary ProgramData.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BackupService/BackupWindowsService.h"
#include "Models/Paths.h"
#include "Models/Storage.h"
#include "Platform/Platform.h"

namespace {

using namespace zeva;

class IdleInstallation {
 public:
  IdleInstallation() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zeva-service-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
  }
  ~IdleInstallation() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Points ProgramData here and writes the stores: every job ran a minute ago.
  void Prepare(int jobs) const {
    setenv("ProgramData", folder_.c_str(), 1);
    Paths::Ensure();
    const Ticks now = platform::Env::Current().Time().UtcNow();
    JobList list;
    StatusList statuses;
    for (int i = 0; i < jobs; ++i) {
      BackupJob job;
      job.Name = "Görev " + std::to_string(i);
      job.SourcePath = "D:\\Veriler\\Bolum" + std::to_string(i);
      job.TargetPath = "\\\\NAS\\Yedek\\Bolum" + std::to_string(i);
      job.ScheduleMode = i % 3 == 0 ? ScheduleMode::Interval
                                    : (i % 3 == 1 ? ScheduleMode::Daily : ScheduleMode::Weekly);
      JobStatus status;
      status.JobId = job.Id;
      status.LastAttemptUtc = now - 60 * kTicksPerSecond;
      status.LastSuccessUtc = status.LastAttemptUtc;
      status.Result = std::string(kResultSuccess);
      status.Copied = 1200;
      list.Items.push_back(job);
      statuses.Items.push_back(status);
    }
    Storage::SaveJobs(list);
    Storage::SaveStatuses(statuses);
  }

 private:
  std::filesystem::path folder_;
};

void BM_ServiceIdleCycle(benchmark::State& state) {
  static IdleInstallation installation;
  installation.Prepare(static_cast<int>(state.range(0)));
  int runs = 0;
  BackupService::BackupWindowsService service(
      [](BackupService::StopEvent&, int) { return false; },
      [&runs](const BackupJob&, const StopTest&) {
        ++runs;
        return BackupResult{};
      });
  for (auto _ : state) service.Cycle();
  if (runs != 0) state.SkipWithError("a job was due: the cycle was not idle");
}
BENCHMARK(BM_ServiceIdleCycle)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
