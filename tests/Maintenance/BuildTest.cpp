// The build and staging step: the compile path on a tiny product tree, the
// release's prebuilt programs where no compiler is there, and the refusals.

#include <gtest/gtest.h>

#include "Maintenance/Steps.h"
#include "MaintenanceFixture.h"

namespace zeva::maintenance::testing {
namespace {

// Tests of the build step that compiles the product tree, or places prebuilt programs, and stages
// them with their config files and logo in dist. MakeSmallTree writes a tree of five tiny programs
// that each print their own name, so a staged program proves by its output which source it came
// from. The HyperV programs go to a HyperV subfolder of dist and prebuilt, the others to the top.
// Failure tests expect Build to throw ZevaError with a fixed message.
const char* const kPrograms[] = {"ZevaBilgisayarYedekleme", "ZevaBilgisayarYedeklemeCLI",
                                 "ZevaBilgisayarYedeklemeTray", "ZevaHyperV", "ZevaHyperVSchedule"};

// A product tree whose five programs each print their own name; the build
// must pass the administrator verifier, as the real tree demands.
void MakeSmallTree(const std::string& tree) {
  // The CMake file fails unless ZEVA_ADMIN_VERIFIER is hex:hex, so a successful build proves the
  // build step passes that value.
  std::string cmake =
      "cmake_minimum_required(VERSION 3.25)\nproject(Kucuk LANGUAGES CXX)\n"
      "if(NOT ZEVA_ADMIN_VERIFIER MATCHES \"^[0-9a-f]+:[0-9a-f]+$\")\n"
      "  message(FATAL_ERROR \"verifier missing\")\nendif()\n"
      "set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)\n";
  for (const char* program : kPrograms) {
    cmake += std::string("add_executable(") + program + " src/" + program + ".cpp)\n";
    WriteText(tree + "/src/" + program + ".cpp",
              std::string("#include <cstdio>\nint main() { std::puts(\"") + program + "\"); }\n");
  }
  WriteText(tree + "/CMakeLists.txt", cmake);
  // One App.config is the source of every staged .config file; ExpectStagedDist checks its
  // contents.
  WriteText(tree + "/src/App.config", "LongPaths=Enabled\n");
  fs::create_directories(tree + "/assets");
  // The real logo is copied so that the staged copy can be compared with the source file.
  fs::copy_file(std::string(ZEVA_SOURCE_DIR) + "/assets/ZevaBilgisayarLogo.png",
                tree + "/assets/ZevaBilgisayarLogo.png");
}

std::string RunOutput(const std::string& program) {
  // The path is single-quoted so the shell keeps spaces, as in Kucuk Agac, in one word.
  FILE* pipe = ::popen(("'" + program + "'").c_str(), "r");
  char buffer[256] = {};
  // Only the first line, up to 255 characters, is read; an empty string means popen failed or
  // nothing was printed.
  std::string out = pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
  if (pipe != nullptr) ::pclose(pipe);
  return out;
}

void ExpectStagedDist(const std::string& dist) {
  // App.config is staged under three names, one per desktop program.
  for (const char* name : {"ZevaBilgisayarYedekleme.config", "ZevaBilgisayarYedeklemeCLI.config",
                           "ZevaBilgisayarYedeklemeTray.config"})
    EXPECT_EQ(Slurp(dist + "/" + name), "LongPaths=Enabled\n") << name;
  EXPECT_EQ(Slurp(dist + "/ZevaBilgisayarLogo.png"),
            Slurp(std::string(ZEVA_SOURCE_DIR) + "/assets/ZevaBilgisayarLogo.png"));
}

TEST(BuildStep, CompilesTheThreeProgramsAndStagesDist) {
  Installation in;
  const std::string tree = in.root() + "/Kucuk Agac";
  MakeSmallTree(tree);
  // A file already in dist must survive the build, since dist is never emptied.
  WriteText(tree + "/dist/eski.txt", "kalir");
  RecordingOutput out;
  Build(tree, out);

  for (const char* program : kPrograms) {
    const bool hyperV = std::string(program).rfind("ZevaHyperV", 0) == 0;
    const std::string staged = tree + "/dist/" + (hyperV ? "HyperV/" : "") + program;
    EXPECT_EQ(RunOutput(staged), std::string(program) + "\n") << staged;
  }
  ExpectStagedDist(tree + "/dist");
  EXPECT_EQ(Slurp(tree + "/dist/eski.txt"), "kalir") << "dist is never emptied";
  const std::vector<std::string> announced = {
      "Zeva Bilgisayar Yedekleme (grafik arayuz) derleniyor...",
      "Zeva Bilgisayar Yedekleme Konsol (Server Core) derleniyor...",
      "Oturum acilista otomatik baslayan sistem tepsisi derleniyor..."};
  size_t at = 0;
  // Matches the announcements as an ordered subsequence, so other output lines may come between
  // them.
  for (const std::string& line : out.lines)
    if (at < announced.size() && line == announced[at]) ++at;
  EXPECT_EQ(at, announced.size()) << out.All();
  EXPECT_TRUE(out.Has("Basarili. Dosyalar: " + tree + "/dist")) << out.All();
  // The file list shows the logo with its size in bytes, taken from the staged file.
  EXPECT_TRUE(out.Has("  ZevaBilgisayarLogo.png  " +
                      std::to_string(fs::file_size(tree + "/dist/ZevaBilgisayarLogo.png"))));
  EXPECT_TRUE(out.Has("  HyperV/"));
}

TEST(BuildStep, AFailingBuildStopsWithItsMessageAndTheCompilerOutput) {
  Installation in;
  const std::string tree = in.root() + "/agac";
  MakeSmallTree(tree);
  // Only the console program is broken: it calls an undefined function, so its link fails.
  WriteText(tree + "/src/ZevaBilgisayarYedeklemeCLI.cpp", "int main() { return eksik_islev(); }\n");
  RecordingOutput out;
  try {
    Build(tree, out);
    FAIL() << "a broken console program was built";
  } catch (const ZevaError& error) {
    EXPECT_STREQ(error.what(), "Konsol derlemesi basarisiz.");
  }
  EXPECT_TRUE(fs::exists(tree + "/dist/ZevaBilgisayarYedekleme")) << "the earlier build's program stays";
  // The compiler output, which names the missing function, is passed on to the output.
  EXPECT_NE(out.All().find("eksik_islev"), std::string::npos) << out.All();
}

TEST(BuildStep, TooFewSourcesStop) {
  Installation in;
  const std::string tree = in.root() + "/agac";
  MakeSmallTree(tree);
  // One of the five sources is missing, and the build refuses before compiling.
  fs::remove(tree + "/src/ZevaHyperV.cpp");
  RecordingOutput out;
  try {
    Build(tree, out);
    FAIL();
  } catch (const ZevaError& error) {
    EXPECT_STREQ(error.what(), "Kaynak kod dosyaları eksik.");
  }
}

// Without a compiler the release's programs of prebuilt/ are placed; with
// neither, the message names what is missing.
TEST(BuildStep, WithoutACompilerPlacesThePrebuiltProgramsOrSaysWhatIsMissing) {
  Installation in;
  const std::string tree = in.root() + "/agac";
  MakeSmallTree(tree);
  // Both the compiler and ninja are hidden from the host, so the compile path cannot run.
  in.host.withoutCommands = {"c++", "ninja"};
  RecordingOutput refused;
  try {
    Build(tree, refused);
    FAIL() << "built without a compiler or prebuilt programs";
  } catch (const ZevaError& error) {
    // The message starts with the missing commands, ninja first, then c++.
    EXPECT_EQ(std::string(error.what()).rfind("Derleyici veya derleme kutuphaneleri eksik: ninja, c++.", 0),
              0u)
        << error.what();
  }

  for (const char* program : kPrograms) {
    const bool hyperV = std::string(program).rfind("ZevaHyperV", 0) == 0;
    // Each prebuilt file holds a marker text, so dist can prove it came from prebuilt.
    WriteText(tree + "/prebuilt/" + (hyperV ? "HyperV/" : "") + program, std::string("hazir ") + program);
  }
  RecordingOutput out;
  Build(tree, out);
  EXPECT_EQ(Slurp(tree + "/dist/ZevaBilgisayarYedeklemeTray"), "hazir ZevaBilgisayarYedeklemeTray");
  EXPECT_EQ(Slurp(tree + "/dist/HyperV/ZevaHyperVSchedule"), "hazir ZevaHyperVSchedule");
  ExpectStagedDist(tree + "/dist");
  // No build folder exists, which shows that the prebuilt path skipped compiling entirely.
  EXPECT_FALSE(fs::exists(tree + "/build")) << "nothing was compiled";
}

}  // namespace
}  // namespace zeva::maintenance::testing
