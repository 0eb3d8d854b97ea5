// Load and save of the two stores with 1,000 entries on the real file system,
// in a temporary ProgramData so that no real data folder is touched.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Models/Paths.h"
#include "Models/Storage.h"

namespace {

using namespace zeva;

// Points ProgramData at a fresh temp folder for the whole run and removes it at exit.
class TempDataFolder {
 public:
  // mkdtemp fills in the XXXXXX of the pattern in place and creates the folder; the benchmarks
  // cannot run without it, so failure aborts. The last setenv argument replaces any ProgramData
  // already in the environment.
  TempDataFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zeva-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    setenv("ProgramData", folder_.c_str(), 1);
  }
  // The error_code form keeps a failed removal from throwing out of a destructor; it runs at
  // program exit because the only instance is a function-local static.
  ~TempDataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::filesystem::path folder_;
};

// The first benchmark to call this creates the folder; all four then share it, and setenv runs
// once.
void EnsureTempDataFolder() { static TempDataFolder folder; }

JobList ThousandJobs() {
  JobList list;
  for (int i = 0; i < 1000; ++i) {
    BackupJob job;
    job.Name = "Yedekleme işi " + std::to_string(i);
    job.SourcePath = "D:\\Veriler\\Şube " + std::to_string(i);
    job.TargetPath = "\\\\NAS\\Yedek\\Şube " + std::to_string(i);
    // Cycles through the enum's values 0, 1 and 2; e.g. i = 4 gives 1.
    job.ScheduleMode = static_cast<ScheduleMode>(i % 3);
    list.Items.push_back(job);
  }
  return list;
}

StatusList ThousandStatuses() {
  StatusList list;
  for (int i = 0; i < 1000; ++i) {
    JobStatus status;
    status.JobId = NewGuid();
    // The last argument grows by 1234 per entry, so no two statuses carry the same time.
    status.LastAttemptUtc = FromCivil(2026, 1, 15, 10, 0, 0, i * 1234);
    status.LastSuccessUtc = status.LastAttemptUtc;
    status.Result = kResultSuccess;
    status.Copied = i * 7;
    list.Items.push_back(status);
  }
  return list;
}

void BM_SaveJobs1000(benchmark::State& state) {
  EnsureTempDataFolder();
  // The list is built before the timed loop, so only SaveJobs is measured.
  const JobList jobs = ThousandJobs();
  for (auto _ : state) Storage::SaveJobs(jobs);
}
BENCHMARK(BM_SaveJobs1000)->Unit(benchmark::kMillisecond);

void BM_LoadJobs1000(benchmark::State& state) {
  EnsureTempDataFolder();
  // The file is written before timing so each load reads 1,000 entries; DoNotOptimize keeps the
  // loaded result from being discarded.
  Storage::SaveJobs(ThousandJobs());
  for (auto _ : state) benchmark::DoNotOptimize(Storage::LoadJobs());
}
BENCHMARK(BM_LoadJobs1000)->Unit(benchmark::kMillisecond);

void BM_SaveStatuses1000(benchmark::State& state) {
  EnsureTempDataFolder();
  const StatusList statuses = ThousandStatuses();
  for (auto _ : state) Storage::SaveStatuses(statuses);
}
BENCHMARK(BM_SaveStatuses1000)->Unit(benchmark::kMillisecond);

void BM_LoadStatuses1000(benchmark::State& state) {
  EnsureTempDataFolder();
  Storage::SaveStatuses(ThousandStatuses());
  for (auto _ : state) benchmark::DoNotOptimize(Storage::LoadStatuses());
}
BENCHMARK(BM_LoadStatuses1000)->Unit(benchmark::kMillisecond);

}  // namespace
