#include "EnterpriseBackup/SourceScan.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Common/Error.h"
#include "Common/Text.h"
#include "EnterpriseBackup/CopyExaminer.h"
#include "EnterpriseBackup/CopyPhase.h"
#include "EnterpriseBackup/EnterpriseBackup.h"
#include "EnterpriseBackup/FileTransfer.h"
#include "EnterpriseBackup/SourceWalk.h"
#include "Platform/Platform.h"

namespace zeva::EnterpriseBackup {

bool MassChangeExceeded(const BackupJob& job, const ChangeCount& count) {
  if (!job.ProtectMassChanges || count.existing < kMassChangeMinimumExisting) return false;
  // changed * 100 / existing > limit, kept in integers so that a share just
  // above the limit is not lost to rounding.
  return count.changed * 100 > static_cast<int64_t>(job.MaxChangePercent) * count.existing;
}

std::string MassChangeMessage(const ChangeCount& count) {
  const double percent =
      static_cast<double>(count.changed) * 100.0 / static_cast<double>(count.existing);
  return "TOPLU DEĞİŞİKLİK UYARISI: " + std::to_string(count.changed) + "/" +
         std::to_string(count.existing) + " mevcut dosya değişmiş (%" +
         std::to_string(std::llround(percent)) +
         "). Olası fidye yazılımı/beklenmeyen değişiklik; yedekleme güvenlik için durduruldu.";
}

std::string CaseTwinMessage(const std::string& first) {
  return "Hedefte yalnız büyük/küçük harfle ayrılan adlar aynı dosyadır; bu ad, yedeklenen \"" +
         first + "\" ile çakışıyor. Dosya yedeklenmedi.";
}

namespace {

// A file or folder that is left out fails like a file whose copy failed.
void RecordLeftOut(const BackupJob& job, const std::string& path, const std::string& message,
                   BackupResult& result, RunReport& report) {
  FileOutcome outcome;
  outcome.relative = Relative(job.SourcePath, path);
  outcome.errorClass = Classify(ZevaError(message));
  outcome.errorMessage = message;
  RecordOutcome(job, outcome, result, report);
}

// Each later file whose path equals an earlier one's ignoring case, with the
// earliest such file, in walk order. Hashes of the upper-cased paths, sorted,
// find the candidates without holding a second copy of every path.
std::vector<std::pair<size_t, size_t>> FindCaseTwins(const std::vector<std::string>& files) {
  std::vector<std::pair<size_t, size_t>> keys;  // hash, index
  keys.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    keys.emplace_back(std::hash<std::string>{}(UpperInvariant(files[i])), i);
  std::sort(keys.begin(), keys.end());
  std::vector<std::pair<size_t, size_t>> twins;  // later, first
  for (size_t run = 0; run < keys.size();) {
    size_t end = run + 1;
    while (end < keys.size() && keys[end].first == keys[run].first) ++end;
    for (size_t j = run + 1; j < end; ++j) {
      const std::string folded = UpperInvariant(files[keys[j].second]);
      for (size_t k = run; k < j; ++k) {
        if (UpperInvariant(files[keys[k].second]) != folded) continue;
        twins.emplace_back(keys[j].second, keys[k].second);
        break;
      }
    }
    run = end;
  }
  std::sort(twins.begin(), twins.end());
  return twins;
}

void LeaveOutCaseTwins(const BackupJob& job, SourceList& list, BackupResult& result,
                       RunReport& report) {
  const std::vector<std::pair<size_t, size_t>> twins = FindCaseTwins(list.files);
  if (twins.empty()) return;
  for (const auto& [later, first] : twins) {
    const std::string firstRelative = Relative(job.SourcePath, list.files[first]);
    RecordLeftOut(job, list.files[later], CaseTwinMessage(firstRelative), result, report);
  }
  SourceList kept;
  size_t next = 0;
  for (size_t i = 0; i < list.files.size(); ++i) {
    if (next < twins.size() && twins[next].first == i) {
      ++next;
      continue;
    }
    kept.files.push_back(std::move(list.files[i]));
    kept.scanned.push_back(list.scanned[i]);
  }
  list = std::move(kept);
}

// The copies of one target folder at a time, from one listing of it, for
// targets where a listing costs less than a look at each copy (shares). The
// walk hands over a folder's files together, so each folder is listed once.
// A name is found as written, else as the target finds it, ignoring case.
class ListedCopies {
 public:
  explicit ListedCopies(platform::FileSystem& files) : files_(files) {}

  platform::FileInfo Find(const std::string& copy) {
    const size_t separator = copy.find_last_of('\\');
    const std::string folder = copy.substr(0, separator);
    if (folder != folder_) Load(folder);
    if (!listed_) return files_.Stat(copy);
    const std::string name = copy.substr(separator + 1);
    if (auto exact = byName_.find(name); exact != byName_.end()) return exact->second;
    if (auto folded = byUpper_.find(UpperInvariant(name)); folded != byUpper_.end())
      return folded->second;
    return platform::FileInfo{};
  }

 private:
  // A folder that is not there holds no copies. One that cannot be listed
  // otherwise has each copy looked at on its own, so that what fails is
  // what a look at a copy meets.
  void Load(const std::string& folder) {
    byName_.clear();
    byUpper_.clear();
    folder_ = folder;
    listed_ = true;
    std::vector<platform::DirEntry> entries;
    try {
      entries = files_.List(folder);
    } catch (const ZevaError& error) {
      listed_ = error.code() == winerr::kPathNotFound || error.code() == winerr::kFileNotFound;
    }
    for (platform::DirEntry& entry : entries) {
      byUpper_.emplace(UpperInvariant(entry.name), entry.info);
      byName_.emplace(std::move(entry.name), entry.info);
    }
  }

  platform::FileSystem& files_;
  std::string folder_;
  bool listed_ = false;
  std::unordered_map<std::string, platform::FileInfo> byName_;
  std::unordered_map<std::string, platform::FileInfo> byUpper_;
};

void CountChange(const ScannedFile& scanned, ChangeCount& count) {
  if (!IsExistingFile(scanned.copy)) return;
  ++count.existing;
  if (FileChanged(scanned.source, scanned.copy)) ++count.changed;
}

// A failure while walking (a refused name, a stop) comes after the copies
// already queued: one of those that could not be examined goes first.
template <typename Walk>
std::deque<platform::FileInfo> WalkThenExamine(CopyExaminer& examiner, Walk walk) {
  try {
    walk();
  } catch (...) {
    examiner.Finish();
    throw;
  }
  return examiner.Finish();
}

}  // namespace

SourceList ScanSource(const BackupJob& readJob, const StopTest& stop, BackupResult& result,
                      LiveProgress& progress, RunReport& report) {
  platform::FileSystem& files = platform::Env::Current().Files();
  std::optional<ListedCopies> listed;
  std::optional<CopyExaminer> examiner;
  if (files.IsNetworkVolume(readJob.TargetPath.value_or(std::string()))) {
    listed.emplace(files);
  } else if (const int threads = TransfersInFlight(readJob); threads > 1) {
    examiner.emplace(threads);
  }

  SourceList list;
  const auto walk = [&] {
    WalkSource(readJob, stop, result, [&](const std::string& file, const platform::FileInfo& info) {
      list.files.push_back(file);
      progress.Scanned = static_cast<int32_t>(list.files.size());
      progress.Errors = result.Errors;
      progress.Publish(false);
      std::string copy = Target(readJob, file);
      if (listed) {
        list.scanned.push_back(ScannedFile{info, listed->Find(copy)});
      } else if (examiner) {
        list.scanned.push_back(ScannedFile{info, platform::FileInfo{}});
        examiner->Add(std::move(copy));
      } else {
        list.scanned.push_back(ScannedFile{info, files.Stat(copy)});
      }
    }, [&](const std::string& path, const std::string& message) {
      RecordLeftOut(readJob, path, message, result, report);
    });
  };
  if (examiner) {
    const std::deque<platform::FileInfo> copies = WalkThenExamine(*examiner, walk);
    for (size_t i = 0; i < copies.size(); ++i) list.scanned[i].copy = copies[i];
  } else {
    walk();
  }
  LeaveOutCaseTwins(readJob, list, result, report);

  ChangeCount count;
  for (const ScannedFile& scanned : list.scanned) CountChange(scanned, count);
  if (MassChangeExceeded(readJob, count)) throw ZevaError(MassChangeMessage(count));
  // The list lives through the whole copy; give back the growth reserve.
  list.files.shrink_to_fit();
  return list;
}

}  // namespace zeva::EnterpriseBackup
