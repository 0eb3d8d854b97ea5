// The Setup program end to end: real archives appended to the real
// bootstrapper, a small script as the wizard, TMPDIR pointing at a folder
// of the test. Without a display the error box's text goes to standard error.

#include <signal.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Platform/TempFolder.h"
#include "Setup/SetupArchive.h"
#include "bootstrap/ArchiveNames.h"
#include "bootstrap/Bootstrap.h"

namespace zeva::setup {
namespace {

using testing::ArchiveEntry;
using testing::ListFolder;
using testing::ReadFile;

// Every error box's text on standard error starts with the caption and ": ", so tests compare
// whole messages against this prefix.
const std::string kBoxPrefix = std::string(kErrorCaption) + ": ";

// Records its arguments, its standard input and what it finds in the
// unpacked folder, writes the file named by ZEVA_TEST_OUTPUT, and ends with
// ZEVA_TEST_EXIT.
const char* kFakeWizard = R"(#!/bin/sh
out="$ZEVA_TEST_RECORD"
{ echo "argc=$#"; for a in "$@"; do echo "arg=$a"; done; } > "$out/args"
readlink "/proc/$$/fd/0" > "$out/stdin"
cd "$(dirname "$0")/.." || exit 99
find . | sort > "$out/tree"
stat -c '%a %n' . installer installer/Setup-Wizard ZevaBilgisayarYedekleme_v2_1_5 \
  ZevaBilgisayarYedekleme_v2_1_5/readme.txt > "$out/modes"
if [ -n "$ZEVA_TEST_OUTPUT" ]; then cat "$ZEVA_TEST_OUTPUT"; fi
if [ -n "$ZEVA_TEST_BACKGROUND" ]; then sleep 600 & echo $! > "$out/background"; fi
exit "${ZEVA_TEST_EXIT:-0}"
)";

// Each test gets a fresh base folder. temp_ is given to the Setup as TMPDIR, and record_ is where
// the fake wizard writes. They are kept apart, so the records never break the emptiness check on
// temp_ after a run.
class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name holds spaces and non-ASCII letters, and every run passes it through TMPDIR and on
    // into the wizard's argument.
    temp_ = base_.Host("geçici klasör ile boşluk");
    record_ = base_.Host("kayıt");
    // Both folders must exist before a run. RunSetup also writes temp_ + ".stderr" into base_,
    // beside temp_.
    std::filesystem::create_directories(temp_);
    std::filesystem::create_directories(record_);
  }

  // The wizard entry has its execute flag set. With withWizard false, a test can add its own
  // wizard or none.
  std::vector<ArchiveEntry> Release(bool withWizard = true) const {
    std::vector<ArchiveEntry> entries;
    if (withWizard) entries.push_back({"installer/Setup-Wizard", kFakeWizard, true});
    entries.push_back({"ZevaBilgisayarYedekleme_v2_1_5/readme.txt", "Zeva Bilgisayar 2.1.5\n"});
    entries.push_back({"ZevaBilgisayarYedekleme_v2_1_5/src/Program/main.cpp", "int main() {}\n"});
    return entries;
  }

  // The archive at archive.zip (changed by `patch` when given) as a Setup
  // program, run; the temporary folder must be empty afterwards.
  testing::SetupRun Run(const std::vector<ArchiveEntry>& entries,
                        std::vector<std::string> env = {},
                        void (*patch)(const std::string&) = nullptr) {
    // Each call rewrites archive.zip, so one test may run several times. The patch sees the
    // finished ZIP bytes before they are appended to the bootstrapper.
    std::string archive = base_.Host("archive.zip");
    testing::WriteArchive(archive, entries);
    if (patch != nullptr) patch(archive);
    return RunArchive(archive, std::move(env));
  }

  testing::SetupRun RunArchive(const std::string& archive, std::vector<std::string> env = {}) {
    std::string setup = base_.Host("Setup");
    testing::MakeSetup(archive, setup);
    // The record folder reaches the wizard through the environment, added after the caller's
    // variables.
    env.push_back("ZEVA_TEST_RECORD=" + record_);
    testing::SetupRun run = testing::RunSetup(setup, temp_, env);
    // EXPECT, not ASSERT: every run is checked, failing ones included, so a Setup that stops with
    // an error must still remove its folder, and the result is still returned.
    EXPECT_TRUE(ListFolder(temp_).empty()) << "the temporary folder stayed";
    return run;
  }

  // args is the first file the fake wizard writes, so its presence shows the wizard started.
  bool WizardRan() const { return std::filesystem::exists(record_ + "/args"); }

  platform::testing::TempFolder base_;
  std::string temp_;
  std::string record_;
};

// Each name either maps to a cleaned relative path or is refused (nullptr). Rooted names lose the
// root and stay inside. Names are refused when they climb above the root, carry a drive or a
// colon, start with a double separator, or clean to something starting with "..", as in "..name".
TEST(ArchiveNamesTest, GuardFollowsWindowsLexicalRules) {
  struct Case {
    const char* name;
    const char* placed;  // nullptr: refused
  };
  const Case cases[] = {
      {"installer/Setup-Wizard", "installer/Setup-Wizard"},
      {"a/../b", "b"},
      {"/x", "x"},
      {"\\x", "x"},
      {"./c//d/./e", "c/d/e"},
      {"/../x", "x"},  // ".." right after the root is dropped
      {"a\\b", "a/b"},
      {"..", nullptr},
      {"../x", nullptr},
      {"a/../../x", nullptr},
      {"a\\..\\..\\x", nullptr},
      {"C:/x", nullptr},
      {"C:x", nullptr},
      {"x:y", nullptr},
      {"a/b:stream", nullptr},
      {"//server/share/x", nullptr},
      {"\\\\server\\share\\x", nullptr},
      {"\\/server/share", nullptr},
      {"..name", nullptr},
      {"a/../..name", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<std::string> placed = GuardedEntryPath(c.name);
    if (c.placed == nullptr) {
      // The message shows where a wrongly accepted name would have been placed.
      EXPECT_FALSE(placed.has_value()) << c.name << " -> " << placed.value_or("");
    } else {
      // value_or turns a wrong refusal into a readable mismatch rather than an exception from
      // value().
      EXPECT_EQ(placed.value_or("<refused>"), c.placed) << c.name;
    }
  }
  // CleanWindowsPath by itself keeps a climb that goes out ("a/./b/../../.." becomes ".."), turns
  // empty into "." and turns "/" into a backslash. Refusing is GuardedEntryPath's job.
  EXPECT_EQ(CleanWindowsPath("a/./b/../../.."), "..");
  EXPECT_EQ(CleanWindowsPath(""), ".");
  EXPECT_EQ(CleanWindowsPath("/"), "\\");
}

TEST_F(BootstrapTest, WizardGetsProjectPathAsOneArgumentAndTheFolderGoesAfterwards) {
  testing::SetupRun run = Run(Release());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errorText, "");  // no box
  ASSERT_TRUE(WizardRan());

  std::string args = ReadFile(record_ + "/args");
  // Only the start (under TMPDIR, with kTempFolderPrefix) and the end (/kProjectFolder) are
  // checked; the part between is not.
  std::string prefix = "argc=2\narg=-ProjectPath\narg=" + temp_ + "/" + kTempFolderPrefix;
  EXPECT_EQ(args.compare(0, prefix.size(), prefix), 0) << args;
  std::string suffix = std::string("/") + kProjectFolder + "\n";
  EXPECT_EQ(args.compare(args.size() - suffix.size(), suffix.size(), suffix), 0) << args;

  // The wizard's standard input is /dev/null, so any read it makes gets end-of-file at once.
  EXPECT_EQ(ReadFile(record_ + "/stdin"), "/dev/null\n");
  // Files only, the archive file already deleted before the wizard starts.
  EXPECT_EQ(ReadFile(record_ + "/tree"),
            ".\n./ZevaBilgisayarYedekleme_v2_1_5\n./ZevaBilgisayarYedekleme_v2_1_5/readme.txt\n"
            "./ZevaBilgisayarYedekleme_v2_1_5/src\n./ZevaBilgisayarYedekleme_v2_1_5/src/Program\n"
            "./ZevaBilgisayarYedekleme_v2_1_5/src/Program/main.cpp\n./installer\n"
            "./installer/Setup-Wizard\n");
  // Owner only, whatever the umask: folders 0700, files 0600, programs 0700.
  EXPECT_EQ(ReadFile(record_ + "/modes"),
            "700 .\n700 installer\n700 installer/Setup-Wizard\n700 ZevaBilgisayarYedekleme_v2_1_5\n"
            "600 ZevaBilgisayarYedekleme_v2_1_5/readme.txt\n");
}

TEST_F(BootstrapTest, HostileEntryNamesStopTheSetupBeforeTheWizard) {
  // A one-level escape would land in temp_, which RunArchive checks for emptiness. Two levels
  // would reach base_, which is checked for x below.
  for (const char* name : {"../x", "a/../../x", "C:/x", "x:y", "//server/share/x", "..name",
                           "a\\..\\..\\x", "ZevaBilgisayarYedekleme_v2_1_5/../../x"}) {
    std::vector<ArchiveEntry> entries = Release();
    entries.push_back({name, "dışarı"});
    testing::SetupRun run = Run(entries);
    EXPECT_EQ(run.exitCode, 1) << name;
    EXPECT_EQ(run.errorText, kBoxPrefix + "Geçersiz arşiv yolu\n") << name;
    EXPECT_FALSE(WizardRan()) << name;
    EXPECT_FALSE(std::filesystem::exists(base_.Host("x"))) << name;
  }
}

TEST_F(BootstrapTest, RootedAndDottedNamesLandInsideTheFolder) {
  std::vector<ArchiveEntry> entries = Release();
  entries.push_back({"/x", "kök"});
  entries.push_back({"a/../b", "bir"});
  entries.push_back({"./c//d", "iki"});
  // Fields in order: name, content, executable, stored, directory. This entry is a folder and must
  // appear empty.
  entries.push_back({"bos/", "", false, false, true});
  testing::SetupRun run = Run(entries);
  EXPECT_EQ(run.exitCode, 0) << run.errorText;
  std::string tree = ReadFile(record_ + "/tree");
  for (const char* placed : {"./x\n", "./b\n", "./c/d\n", "./bos\n"}) {
    EXPECT_NE(tree.find(placed), std::string::npos) << placed << " in\n" << tree;
  }
  // a must not be created even though "a/../b" passes through it.
  EXPECT_EQ(tree.find("./a\n"), std::string::npos);
}

TEST_F(BootstrapTest, DuplicateEntriesFailAtTheSecond) {
  // The same name twice (the second name patched to the first).
  std::vector<ArchiveEntry> entries = Release();
  // Both names have the same length, as PatchFile requires, so the archive ends up listing
  // dup/one.txt twice.
  entries.push_back({"dup/one.txt", "bir"});
  entries.push_back({"dup/two.txt", "iki"});
  testing::SetupRun run = Run(entries, {}, [](const std::string& archive) {
    testing::PatchFile(archive, "dup/two.txt", "dup/one.txt");
  });
  EXPECT_EQ(run.exitCode, 1);
  // rfind(..., 0) == 0 tests for a prefix. The message names the existing file under the unpacked
  // folder in temp_.
  EXPECT_EQ(run.errorText.rfind(kBoxPrefix + "Dosya var. " + temp_ + "/" + kTempFolderPrefix, 0), 0u)
      << run.errorText;
  EXPECT_NE(run.errorText.find("/dup/one.txt\n"), std::string::npos) << run.errorText;
  EXPECT_FALSE(WizardRan());

  // Two names that clean to the same place.
  entries = Release();
  entries.push_back({"b", "bir"});
  // "a/../b" cleans to "b", so it collides just like an exact duplicate.
  entries.push_back({"a/../b", "iki"});
  run = Run(entries);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errorText.find("Dosya var."), std::string::npos) << run.errorText;
  EXPECT_FALSE(WizardRan());
}

TEST_F(BootstrapTest, DamagedEntryFailsItsCrcCheck) {
  std::vector<ArchiveEntry> entries = Release();
  // The data is stored uncompressed so the marker appears verbatim in the ZIP. The patch changes
  // the content while the recorded CRC-32 stays that of the original.
  entries.push_back({"ZevaBilgisayarYedekleme_v2_1_5/data.bin",
                     std::string(5000, 'a') + "SAGLAM-VERI" + std::string(100, 'b'), false, true});
  testing::SetupRun run = Run(entries, {}, [](const std::string& archive) {
    testing::PatchFile(archive, "SAGLAM-VERI", "BOZUK!-VERI");
  });
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errorText.find("CRC-32 denetimi tutmadı"), std::string::npos) << run.errorText;
  EXPECT_NE(run.errorText.find("data.bin"), std::string::npos) << run.errorText;
  EXPECT_FALSE(WizardRan());
}

TEST_F(BootstrapTest, FailedWizardShowsExitStatusAndTheLast1400BytesOfItsOutput) {
  // At 1400 bytes the whole output is shown. At 1401 only the last 1400 are shown, which drops the
  // first byte and splits the two-byte "İ": the cut counts bytes, not characters.
  for (size_t size : {size_t{1400}, size_t{1401}}) {
    // For example, at 1401: 2 bytes of "İ" + 1398 x + 1 newline = 1401.
    std::string output = "İ" + std::string(size - 3, 'x') + "\n";  // "İ" is two bytes
    ASSERT_EQ(output.size(), size);
    testing::WriteFile(base_.Host("output"), output);
    testing::SetupRun run = Run(Release(), {"ZEVA_TEST_OUTPUT=" + base_.Host("output"),
                                            "ZEVA_TEST_EXIT=5"});
    EXPECT_EQ(run.exitCode, 1);
    std::string shown = size == 1400 ? output : output.substr(1);  // cut by bytes
    // The box adds one "\n" after the output's own newline.
    EXPECT_EQ(run.errorText,
              kBoxPrefix + "Kurulum sihirbazı tamamlanamadı: exit status 5\n" + shown + "\n");
  }
}

TEST_F(BootstrapTest, OutputAndErrorsOfTheWizardShareOneBuffer) {
  std::vector<ArchiveEntry> entries = Release(false);
  entries.push_back({"installer/Setup-Wizard",
                     "#!/bin/sh\necho bir\necho iki >&2\necho üç\nexit 1\n", true});
  testing::SetupRun run = Run(entries);
  EXPECT_EQ(run.exitCode, 1);
  // The script's lines to both streams arrive as one text, in the order it wrote them. The final
  // "\n\n" is the script's last newline plus the one the box adds.
  EXPECT_EQ(run.errorText,
            kBoxPrefix + "Kurulum sihirbazı tamamlanamadı: exit status 1\nbir\niki\nüç\n\n");
}

TEST_F(BootstrapTest, MissingOrNotRunnableWizardIsReported) {
  testing::SetupRun run = Run(Release(false));
  EXPECT_EQ(run.exitCode, 1);
  // Each message is the "not found" prefix followed by the system's own error text.
  EXPECT_EQ(run.errorText.rfind(kBoxPrefix + "Kurulum sihirbazı bulunamadı: Sistem belirtilen "
                                             "dosyayı bulamıyor.", 0),
            0u)
      << run.errorText;

  std::vector<ArchiveEntry> entries = Release(false);
  // Without executable, WriteArchive gives mode 0100644, so the unpacked wizard cannot be run.
  entries.push_back({"installer/Setup-Wizard", kFakeWizard, false});  // no execute bit
  run = Run(entries);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorText.rfind(kBoxPrefix + "Kurulum sihirbazı bulunamadı: Erişim engellendi.", 0),
            0u)
      << run.errorText;
  EXPECT_FALSE(WizardRan());
}

TEST_F(BootstrapTest, ProcessLeftRunningByTheWizardDoesNotHoldTheSetup) {
  // The wizard exits while a background sleep it started keeps running. The Setup must still
  // finish with exit code 0.
  testing::SetupRun run = Run(Release(), {"ZEVA_TEST_BACKGROUND=1"});
  EXPECT_EQ(run.exitCode, 0) << run.errorText;
  std::string pid = ReadFile(record_ + "/background");
  // The leftover process is ended through its recorded pid.
  ASSERT_FALSE(pid.empty());
  ::kill(std::stoi(pid), SIGTERM);
}

TEST_F(BootstrapTest, BrokenPackagesAreReported) {
  // The bootstrapper alone carries no archive.
  testing::SetupRun run = testing::RunSetup(std::string(ZEVA_BIN_DIR) + "/Setup", temp_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errorText.find("Kurulum paketi bozuk: gömülü arşiv bulunamadı."), std::string::npos)
      << run.errorText;
  EXPECT_TRUE(ListFolder(temp_).empty());

  // Appended bytes that are no ZIP archive.
  testing::WriteFile(base_.Host("junk.zip"), std::string(3000, 'z'));
  run = RunArchive(base_.Host("junk.zip"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errorText.find("ZIP arşivi açılamadı: ZIP arşivi değil"), std::string::npos)
      << run.errorText;

  // A temporary folder that does not exist: nothing to clean up.
  testing::WriteArchive(base_.Host("archive.zip"), Release());
  testing::MakeSetup(base_.Host("archive.zip"), base_.Host("Setup"));
  // base_/yok is never created, so the Setup cannot make its folder there. The stderr file
  // base_/yok.stderr still goes into base_, which does exist.
  run = testing::RunSetup(base_.Host("Setup"), base_.Host("yok"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errorText.find("Sistem belirtilen yolu bulamıyor."), std::string::npos)
      << run.errorText;
}

}  // namespace
}  // namespace zeva::setup
