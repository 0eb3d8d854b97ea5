/*
 * Drives the real backup engine against a temporary test area and fails through Expect when a
 * run's counts or the stored content differ from what each situation must give. CheckEngine builds
 * one job and passes it in turn to the conflict-mode, long-path, restore and mass-change checks.
 * The job settings and the area's files carry over between these checks, so each depends on what
 * the earlier ones left. The restore expects the "abc3" written before it, and the mass-change
 * count includes the earlier files. File access goes through LongPaths::Io so that paths beyond
 * the everyday length limit work.
 */
#include <string>

#include "BackupEngine/BackupEngine.h"
#include "BackupOperations/BackupOperations.h"
#include "Common/Text.h"
#include "LongPaths/LongPaths.h"
#include "Models/Models.h"
#include "Models/Paths.h"
#include "Platform/Platform.h"
#include "SelfTest/SelfTestChecks.h"

namespace zeva::SelfTest {
namespace {

constexpr int kLongPathLevels = 7;
constexpr int kMassChangeFiles = 25;

platform::FileSystem& Files() { return platform::Env::Current().Files(); }

// Writes `text` as the whole content of the file (UTF-8 without byte-order
// mark). `path` may be everyday or extended.
void WriteText(const std::string& path, const std::string& text) {
  const std::string extended = LongPaths::Io(path);
  // The old file is removed first so the new content replaces it entirely.
  if (Files().Exists(extended)) Files().Delete(extended);
  std::unique_ptr<platform::WritableFile> file = Files().CreateNew(extended);
  file->Write(text);
  file->Flush();
  file->Close();
}

std::string ReadText(const std::string& path) { return Files().ReadAll(LongPaths::Io(path)); }

BackupResult RunJob(const BackupJob& job) {
  // The cancellation callback always answers false, so every run goes to its end.
  return BackupEngine::Run(job, [] { return false; });
}

bool HoldsVersion(const std::string& folder) {
  const std::string extended = LongPaths::Io(folder);
  const platform::FileInfo info = Files().Stat(extended);
  if (!info.exists || !info.isDirectory) return false;
  for (const platform::DirEntry& entry : Files().List(extended)) {
    const std::string upper = UpperInvariant(entry.name);
    // The name must be longer than ".BAK" itself; the comparison uses the upper-case form, so
    // ".bak" counts too.
    if (!entry.info.isDirectory && upper.size() > 4 && upper.ends_with(".BAK")) return true;
  }
  return false;
}

// Checks 12 to 18: one small file through every conflict mode.
void CheckConflictModes(const TestArea& area, BackupJob& job) {
  const std::string source = Paths::Join(area.source, "test.txt");
  const std::string copy = Paths::Join(area.target, "test.txt");

  WriteText(source, "abc1");
  BackupResult result = RunJob(job);
  Expect(result.Copied == 1 && result.Errors == 0 && ReadText(copy) == "abc1", "ilk kopyalama");

  // A second run over the unchanged source must skip the single file.
  result = RunJob(job);
  Expect(result.Copied == 0 && result.Skipped == 1, "aynı dosyayı atlama");

  // Same size and same time as the copy: only the content tells them apart.
  WriteText(source, "abc2");
  // Copying the stored copy's write time onto the source leaves size and time equal, so only the
  // hash comparison switched on below can see the change.
  Files().SetLastWriteTime(LongPaths::Io(source), Files().Stat(LongPaths::Io(copy)).lastWriteUtc);
  job.CompareHash = true;
  result = RunJob(job);
  Expect(result.Copied == 1 && ReadText(copy) == "abc2", "SHA-256 ile değişiklik algılama");

  WriteText(source, "abc3");
  // SkipExisting must keep the stored "abc2" although the source now holds "abc3".
  job.ConflictMode = ConflictMode::SkipExisting;
  result = RunJob(job);
  Expect(result.Skipped == 1 && ReadText(copy) == "abc2", "var olan dosyayı atla");

  job.ConflictMode = ConflictMode::OverwriteAlways;
  result = RunJob(job);
  Expect(result.Copied == 1 && ReadText(copy) == "abc3", "her zaman üzerine yaz");

  // The overwrite must have kept the replaced content as a .BAK file in the versions folder under
  // the file's name.
  Expect(HoldsVersion(Paths::Join(area.target, ".zeva_versions\\test.txt")),
         "eskilerin sürümlendirilmesi");

  // ChangedOnly is set again for the checks that follow; verification must find at least the one
  // stored file.
  job.ConflictMode = ConflictMode::ChangedOnly;
  Expect(BackupOperations::VerifyStoredFiles(job) >= 1, "hedef bütünlük doğrulaması");
}

// Checks 19 and 20: each folder level adds 54 characters, so the file lies
// well beyond 400 characters.
void CheckLongPath(const TestArea& area, BackupJob& job) {
  std::string folder = LongPaths::Io(area.source);
  for (int level = 0; level < kLongPathLevels; ++level) {
    // Each level adds a backslash, "uzun-klasor-" (12 characters), one digit, a dash and 39 'x',
    // 54 characters in all, so seven levels add 378 characters below the source folder.
    folder += "\\uzun-klasor-" + std::to_string(level) + "-" + std::string(39, 'x');
    Files().CreateDirectories(folder);
  }
  const std::string longFile = folder + "\\uzun-adli-test-dosyasi.txt";
  WriteText(longFile, "long-path-content");

  // The mass-change guard is off for this run and is switched back on by the restore check.
  job.ProtectMassChanges = false;
  const BackupResult result = RunJob(job);
  Expect(result.Errors == 0, "260 karakterden uzun dosya yolunun yedeklenmesi");

  const std::string stored =
      LongPaths::Target(area.target, LongPaths::Relative(area.source, longFile));
  Expect(Files().ReadAll(stored) == "long-path-content", "uzun yol hedefe aktarıldı");
}

void CheckRestore(const TestArea& area, BackupJob& job) {
  job.ProtectMassChanges = true;
  Files().CreateDirectories(LongPaths::Io(area.restore));
  // The restore folder is created just before, empty, and RestoreTo writes the job's stored files
  // into it.
  BackupOperations::RestoreTo(job, area.restore);
  Expect(ReadText(Paths::Join(area.restore, "test.txt")) == "abc3",
         "boş klasöre güvenli geri yükleme");
}

// Checks 22 and 23: 25 of the 27 stored files change size at once, well above
// the default threshold of 60 %, so the guard must stop the run.
void CheckMassChangeGuard(const TestArea& area, const BackupJob& job) {
  const auto document = [&](int i) {
    return Paths::Join(area.source, "doc-" + std::to_string(i) + ".txt");
  };
  for (int i = 0; i < kMassChangeFiles; ++i) WriteText(document(i), "ORIGINAL-" + std::to_string(i));
  Expect(RunJob(job).Errors == 0, "toplu değişiklik testi öncesi ilk kopya");

  for (int i = 0; i < kMassChangeFiles; ++i)
    WriteText(document(i), "ENCRYPTED-" + std::to_string(i) + "-X");
  // Rewriting all 25 documents with longer content must make the guard report errors.
  Expect(RunJob(job).Errors > 0, "şüpheli toplu değişiklik koruması");
}

}  // namespace

void CheckEngine(const TestArea& area) {
  BackupJob job;
  job.Name = "Otomatik Kontrol";
  job.SourcePath = area.source;
  job.TargetPath = area.target;
  job.ConflictMode = ConflictMode::ChangedOnly;

  CheckConflictModes(area, job);
  CheckLongPath(area, job);
  CheckRestore(area, job);
  CheckMassChangeGuard(area, job);
}

}  // namespace zeva::SelfTest
