#pragma once

// The Setup program: unpacks the release archive it carries into a fresh
// private temporary folder, runs the setup wizard from there, waits for it
// and removes the folder again. Every failure comes back as the text of the
// one error box the program shows.

#include <optional>
#include <string>

#include "Platform/SetupHost.h"

namespace zeva::setup {

inline constexpr const char* kTempFolderPrefix = "ZevaHyperV_Setup_";
inline constexpr const char* kProjectFolder = "ZevaBilgisayarYedekleme_v2_1_5";
// The wizard program, relative to the unpacked folder.
inline constexpr const char* kWizardProgram = "installer/Setup-Wizard";
inline constexpr size_t kOutputTailBytes = 1400;
inline constexpr const char* kErrorCaption = "Zeva Bilgisayar Yedekleme - Kurulum Hatası";

// Temporary folder, extraction, wizard run, clean-up. `setupFile` is the
// file carrying the archive (the running program). Nothing on success (the
// wizard ended with exit code 0), else the text of the error box; the
// temporary folder is gone in either case.
std::optional<std::string> Install(platform::SetupHost& host, const std::string& setupFile);

// Unpacks the archive carried by `setupFile` into `folder` through a
// create-new temporary archive file there, which is deleted again. Every
// entry name passes GuardedEntryPath ("Geçersiz arşiv yolu" otherwise) and
// every file is created new; the reader's CRC-32 check ends each entry.
void Extract(platform::SetupHost& host, const std::string& folder, const std::string& setupFile);

// "Kurulum sihirbazı tamamlanamadı: " + the run error + "\n" + the last
// kOutputTailBytes bytes of the output (cut by bytes).
std::string WizardFailureText(const std::string& runError, const std::string& output);

}  // namespace zeva::setup
