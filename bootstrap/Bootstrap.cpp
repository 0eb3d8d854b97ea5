/*
 * Runs the setup in a fixed order: temporary folder, extraction, a check of the wizard, the wizard
 * run. Extract copies the archive bytes that sit before the trailer into a temporary file, then
 * opens it and unpacks each entry through GuardedEntryPath. AtScopeEnd guards undo each step in
 * the reverse order they were declared. Their errors are swallowed, so the first real error is the
 * one reported.
 */
#include "bootstrap/Bootstrap.h"

#include <vector>

#include "bootstrap/ArchiveNames.h"
#include "bootstrap/Payload.h"

namespace zeva::setup {
namespace {

using platform::SetupHost;

// One chunk size serves both the payload copy and the unpacking of entries, so neither holds a
// whole file in memory.
constexpr size_t kCopyChunk = 64 * 1024;

// Runs `action` when the scope ends, swallowing its errors: clean-up never
// hides the error that ended the work.
template <typename Action>
class AtScopeEnd {
 public:
  explicit AtScopeEnd(Action action) : action_(std::move(action)) {}
  // Destructors are noexcept by default, so an exception escaping here would end the program; the
  // catch keeps clean-up failures silent.
  ~AtScopeEnd() {
    try {
      action_();
    } catch (...) {
    }
  }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

 private:
  Action action_;
};

// A file shorter than the trailer, a short trailer read or a trailer DecodeTrailer refuses all
// leave size empty. The archive starts right before the trailer; e.g. a file of 1,000,016 bytes
// with an archive of 600,000 starts at 400,000.
void CopyPayload(SetupHost& host, const std::string& setupFile, platform::OutputFile& out) {
  auto in = host.OpenRead(setupFile);
  const int64_t fileSize = in->Size();
  std::string trailer(kTrailerSize, '\0');
  std::optional<uint64_t> size;
  if (fileSize >= static_cast<int64_t>(kTrailerSize) &&
      in->ReadAt(fileSize - static_cast<int64_t>(kTrailerSize), trailer.data(), kTrailerSize) ==
          kTrailerSize) {
    size = DecodeTrailer(trailer, static_cast<uint64_t>(fileSize));
  }
  if (!size) throw ZevaError("Kurulum paketi bozuk: gömülü arşiv bulunamadı. " + setupFile);
  int64_t offset = fileSize - static_cast<int64_t>(kTrailerSize) - static_cast<int64_t>(*size);
  std::vector<char> buffer(kCopyChunk);
  uint64_t left = *size;
  while (left > 0) {
    // Reading at most `left` bytes keeps the copy from running into the trailer; a zero read means
    // the file ended early.
    size_t n = in->ReadAt(offset, buffer.data(), std::min<uint64_t>(left, buffer.size()));
    if (n == 0) throw ZevaError("Kurulum paketi bozuk: gömülü arşiv eksik. " + setupFile);
    out.Write(buffer.data(), n);
    offset += static_cast<int64_t>(n);
    left -= n;
  }
}

void ExtractEntry(SetupHost& host, platform::ZipArchive& zip, size_t index,
                  const std::string& folder) {
  const platform::ZipArchive::Entry entry = zip.EntryAt(index);
  std::optional<std::string> below = GuardedEntryPath(entry.name);
  if (!below) throw ZevaError("Geçersiz arşiv yolu");
  // An empty relative path means the entry names the unpacking folder itself.
  const std::string target = below->empty() ? folder : folder + "/" + *below;
  if (entry.isDirectory) {
    host.CreateFolders(folder, *below);
    return;
  }
  size_t slash = below->rfind('/');
  // Parent folders come first; e.g. "installer/Setup-Wizard" creates "installer", and a name
  // without "/" creates nothing below the folder.
  host.CreateFolders(folder, slash == std::string::npos ? std::string() : below->substr(0, slash));
  auto reader = zip.OpenEntry(index);
  auto out = host.CreateNew(target, entry.ownerExecutable);
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    size_t n = reader->Read(buffer.data(), buffer.size());
    if (n == 0) break;
    out->Write(buffer.data(), n);
  }
  out->Close();
}

// Gives an empty text for kExecutable; Install calls it only for the other kinds.
std::string ProgramProblem(SetupHost::FileKind kind, const std::string& path) {
  switch (kind) {
    case SetupHost::FileKind::kMissing: return SystemMessage(winerr::kFileNotFound) + " " + path;
    case SetupHost::FileKind::kNotRegular:
    case SetupHost::FileKind::kNotExecutable:
      return SystemMessage(winerr::kAccessDenied) + " " + path;
    case SetupHost::FileKind::kExecutable: break;
  }
  return std::string();
}

}  // namespace

void Extract(SetupHost& host, const std::string& folder, const std::string& setupFile) {
  std::string archivePath;
  auto file = host.CreateUnique(folder, "zeva_payload_", ".zip", archivePath);
  // Declared first, so it runs last, after the zip reader and the file are closed.
  AtScopeEnd deleteArchive([&] { host.DeleteFile(archivePath); });
  try {
    CopyPayload(host, setupFile, *file);
  } catch (...) {
    // Runs as the catch block is left by the rethrow, so the file is closed before deleteArchive
    // deletes it, and a failing close cannot replace the copy error.
    AtScopeEnd close([&] { file->Close(); });
    throw;
  }
  try {
    file->Close();
  } catch (const ZevaError&) {
    // A failed close shows in the archive's reading below.
  }
  auto zip = host.OpenZip(archivePath);
  // Declared after deleteArchive: the reader closes before the file goes.
  AtScopeEnd closeZip([&] { zip->Close(); });
  const size_t count = zip->EntryCount();
  for (size_t i = 0; i < count; ++i) ExtractEntry(host, *zip, i, folder);
}

std::string WizardFailureText(const std::string& runError, const std::string& output) {
  // Cuts by bytes from the end; e.g. 2,000 bytes of output keep the bytes from offset 600 on.
  std::string tail =
      output.size() > kOutputTailBytes ? output.substr(output.size() - kOutputTailBytes) : output;
  return "Kurulum sihirbazı tamamlanamadı: " + runError + "\n" + tail;
}

std::optional<std::string> Install(SetupHost& host, const std::string& setupFile) {
  std::string temp;
  try {
    // A failure here comes before removeTemp exists, so nothing is removed.
    temp = host.CreatePrivateFolder(host.TempFolder(), kTempFolderPrefix);
  } catch (const ZevaError& error) {
    return std::string(error.what());
  }
  // Set up before extraction, so the folder is removed on every return below, errors included.
  AtScopeEnd removeTemp([&] { host.RemoveTree(temp); });

  try {
    Extract(host, temp, setupFile);
  } catch (const ZevaError& error) {
    return std::string(error.what());
  }

  // The wizard is a program of the archive; it must be there and runnable
  // (the archive keeps its execute bit) before it is started.
  const std::string wizard = temp + "/" + kWizardProgram;
  try {
    SetupHost::FileKind kind = host.ProgramStatus(wizard);
    if (kind != SetupHost::FileKind::kExecutable) {
      return "Kurulum sihirbazı bulunamadı: " + ProgramProblem(kind, wizard);
    }
  } catch (const ZevaError& error) {
    return "Kurulum sihirbazı bulunamadı: " + std::string(error.what());
  }

  platform::CapturedRun run;
  try {
    run = host.RunCaptured(wizard, {"-ProjectPath", temp + "/" + kProjectFolder});
  } catch (const ZevaError& error) {
    // A run that could not start has no output to show.
    return WizardFailureText(error.what(), std::string());
  }
  if (run.exitCode != 0) {
    // The cast shows a negative code as its unsigned value; e.g. -1 prints as 4294967295 where
    // unsigned is 32 bits.
    return WizardFailureText("exit status " + std::to_string(static_cast<unsigned>(run.exitCode)),
                             run.output);
  }
  return std::nullopt;
}

}  // namespace zeva::setup
