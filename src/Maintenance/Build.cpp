// The build and staging step: dist/ under the product tree gets the three
// programs, their three .config files, the logo and the two Hyper-V
// programs. The programs are compiled where the build tools and the
// libraries' development files are there; otherwise the release's prebuilt
// programs (prebuilt/ in the tree) are placed. dist/ is never emptied.

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "AdminAccess/AdminVerifier.h"
#include "Common/Error.h"
#include "Maintenance/InstallLayout.h"
#include "Maintenance/Steps.h"
#include "Platform/MaintenanceHost.h"

namespace zeva::maintenance {
namespace {

// Compile rejects a tree that has fewer .cpp files than this. The count is recursive under src/
// and leaves out src/TrayAgent.
constexpr size_t kMinSources = 5;
// Only the last forty output lines of a failed tool are kept and shown as warnings.
constexpr size_t kFailureLines = 40;

// Development files the compile needs, by their pkg-config names.
constexpr const char* kPkgConfigModules[] = {"Qt6Widgets", "openssl", "icu-uc",  "pugixml",
                                             "libacl",     "smbclient", "libvirt"};
constexpr const char* kBuildTools[] = {"cmake", "ninja", "c++", "pkg-config"};

// Each entry is one build call: the progress line shown before it, the error that ends the step if
// it fails, and the CMake targets built together and then copied to dist/.
struct Target {
  const char* announce;
  const char* failure;
  std::vector<std::string> targets;
};

// The entries are built in this order. A failure stops the step, and the programs of earlier
// entries are already in dist/ by then.
const Target kTargets[] = {
    {"Zeva Bilgisayar Yedekleme (grafik arayuz) derleniyor...", "Grafik arayuz derlemesi basarisiz.",
     {kMainProgram, kHyperVProgram, kHyperVScheduleProgram}},
    {"Zeva Bilgisayar Yedekleme Konsol (Server Core) derleniyor...", "Konsol derlemesi basarisiz.",
     {kConsoleProgram}},
    {"Oturum acilista otomatik baslayan sistem tepsisi derleniyor...",
     "Sistem tepsisi derlemesi basarisiz.", {kTrayProgram}},
};

// Holds the paths of one staging run, all derived from the product root in Build; host and out are
// borrowed for the run.
struct Staging {
  platform::MaintenanceHost& host;
  StepOutput& out;
  std::string root, src, assets, dist, prebuilt, buildFolder;
};

// Where a program of the build or of prebuilt/ goes in dist/.
std::string DistPlace(const Staging& st, const std::string& program) {
  // The two Hyper-V programs go in their own subfolder of dist/ and the rest go at its top.
  // Install copies from the same two places.
  const bool hyperV = program == kHyperVProgram || program == kHyperVScheduleProgram;
  return hyperV ? Join(Join(st.dist, kHyperVFolder), program) : Join(st.dist, program);
}

std::string PrebuiltPlace(const Staging& st, const std::string& program) {
  const bool hyperV = program == kHyperVProgram || program == kHyperVScheduleProgram;
  return hyperV ? Join(Join(st.prebuilt, kHyperVFolder), program) : Join(st.prebuilt, program);
}

const std::vector<std::string>& AllPrograms() {
  static const std::vector<std::string> programs = {kMainProgram, kConsoleProgram, kTrayProgram,
                                                     kHyperVProgram, kHyperVScheduleProgram};
  return programs;
}

// What the compile lacks: build tools and development files.
std::vector<std::string> MissingForCompile(Staging& st) {
  std::vector<std::string> missing;
  for (const char* tool : kBuildTools) {
    if (!st.host.HasCommand(tool)) missing.push_back(tool);
  }
  if (!st.host.IsFile(Join(st.root, "CMakeLists.txt"))) missing.push_back("CMakeLists.txt");
  // Without pkg-config the module checks cannot run, so the returned list names only the missing
  // tools and files.
  if (std::find(missing.begin(), missing.end(), "pkg-config") != missing.end()) return missing;
  for (const char* module : kPkgConfigModules) {
    // A nonzero exit of pkg-config --exists means the module is absent; its output is thrown away
    // by the empty line handler.
    if (st.host.Run({"pkg-config", "--exists", module}, st.root, [](const std::string&) {}) != 0)
      missing.push_back(std::string(module) + " (pkg-config)");
  }
  return missing;
}

std::vector<std::string> MissingPrebuilt(Staging& st) {
  std::vector<std::string> missing;
  for (const std::string& program : AllPrograms()) {
    if (!st.host.IsFile(PrebuiltPlace(st, program))) missing.push_back(PrebuiltPlace(st, program));
  }
  return missing;
}

// A name must be longer than four characters and end in .cpp. For example, src/a.cpp and
// src/TrayAgent/b.cpp together count as 1.
size_t CountSources(Staging& st, const std::string& folder) {
  size_t count = 0;
  for (const platform::FolderEntry& entry : st.host.List(folder)) {
    const std::string path = Join(folder, entry.name);
    if (entry.isFolder && path != Join(st.src, "TrayAgent")) count += CountSources(st, path);
    const std::string& name = entry.name;
    if (entry.isFile && name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0) ++count;
  }
  return count;
}

// Runs one tool; on failure the last lines of its output go to the
// warnings and `failure` ends the step.
void RunTool(Staging& st, const std::vector<std::string>& argv, const std::string& failure) {
  std::deque<std::string> tail;
  int code = st.host.Run(argv, st.root, [&](const std::string& line) {
    tail.push_back(line);
    if (tail.size() > kFailureLines) tail.pop_front();
  });
  if (code == 0) return;
  for (const std::string& line : tail) st.out.Warning(line);
  // Thrown after the warnings, so the tool's output comes before the failure message.
  throw ZevaError(failure);
}

void Compile(Staging& st) {
  // A missing src/ folder and too few sources give the same error, before cmake runs.
  if (!st.host.IsFolder(st.src) || CountSources(st, st.src) < kMinSources)
    throw ZevaError("Kaynak kod dosyaları eksik.");
  st.out.Progress("Derleme yapilandiriliyor: " + st.buildFolder);
  // Configures a Release build in build/release with tests and benchmarks off. The verifier text
  // this program was built with is passed on as a CMake option.
  RunTool(st,
          {"cmake", "-S", st.root, "-B", st.buildFolder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
           "-DZEVA_BUILD_TESTS=OFF", "-DZEVA_BUILD_BENCHMARKS=OFF",
           std::string("-DZEVA_ADMIN_VERIFIER=") + ZEVA_ADMIN_VERIFIER_TEXT},
          "Derleme yapilandirmasi basarisiz: " + st.buildFolder);
  for (const Target& target : kTargets) {
    st.out.Progress(target.announce);
    std::vector<std::string> argv = {"cmake", "--build", st.buildFolder, "--target"};
    // All targets of one entry go into a single cmake --build call. For example, the first entry
    // builds the main program and both Hyper-V programs at once.
    argv.insert(argv.end(), target.targets.begin(), target.targets.end());
    RunTool(st, argv, target.failure);
    // Each program is taken from bin/ under the build folder right after its entry has built.
    for (const std::string& program : target.targets)
      st.host.CopyFile(Join(Join(st.buildFolder, "bin"), program), DistPlace(st, program));
  }
}

void PlacePrebuilt(Staging& st) {
  st.out.Progress("Derleme araclari bulunmadi; surumun hazir programlari yerlestiriliyor: " + st.prebuilt);
  // MissingPrebuilt has already confirmed that all five sources exist before this runs.
  for (const std::string& program : AllPrograms())
    st.host.CopyFile(PrebuiltPlace(st, program), DistPlace(st, program));
}

void CopyCompanions(Staging& st) {
  // One src/App.config is copied three times, once under each program's name plus .config. The
  // Hyper-V programs get none.
  const std::string config = Join(st.src, "App.config");
  for (const char* program : {kMainProgram, kConsoleProgram, kTrayProgram})
    st.host.CopyFile(config, Join(st.dist, std::string(program) + ".config"));
  st.host.CopyFile(Join(st.assets, kLogo), Join(st.dist, kLogo));
}

void ListDist(Staging& st, const std::string& folder, const std::string& indent) {
  std::vector<platform::FolderEntry> entries = st.host.List(folder);
  // Sorting by name keeps the listing the same whatever order the host lists entries in.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = Join(folder, entry.name);
    if (entry.isFile) {
      st.out.Progress(indent + entry.name + "  " + std::to_string(entry.size));
    } else {
      st.out.Progress(indent + entry.name + "/");
      if (entry.isFolder) ListDist(st, path, indent + "  ");
    }
  }
}

}  // namespace

void Build(const std::string& projectRoot, StepOutput& out) {
  platform::MaintenanceHost& host = platform::CurrentMaintenanceHost();
  Staging st{host,
             out,
             projectRoot,
             Join(projectRoot, "src"),
             Join(projectRoot, "assets"),
             DistFolder(projectRoot),
             Join(projectRoot, "prebuilt"),
             Join(Join(projectRoot, "build"), "release")};
  // Created before either path so that the Hyper-V copies have a target folder. Nothing already in
  // dist/ is removed.
  host.CreateFolder(Join(st.dist, kHyperVFolder));

  // Compiling is chosen whenever every tool, module and CMakeLists.txt is present. Prebuilt
  // programs are used only when something is missing and all five prebuilt files exist; otherwise
  // the error names what the compile lacks.
  const std::vector<std::string> missingTools = MissingForCompile(st);
  if (missingTools.empty()) {
    Compile(st);
  } else if (MissingPrebuilt(st).empty()) {
    PlacePrebuilt(st);
  } else {
    std::string names;
    // Joins the names with a comma and a space; for example, cmake and libvirt (pkg-config) give
    // "cmake, libvirt (pkg-config)".
    for (const std::string& name : missingTools) names += (names.empty() ? "" : ", ") + name;
    throw ZevaError("Derleyici veya derleme kutuphaneleri eksik: " + names +
                    ". Debian 12 uzerinde 'bash scripts/install-deps.sh' ile kurun; hazir "
                    "programlar (prebuilt klasoru) da bulunamadi.");
  }
  // Runs after either path, so prebuilt programs also get their .config files and the logo.
  CopyCompanions(st);
  out.Progress("Basarili. Dosyalar: " + st.dist);
  ListDist(st, st.dist, "  ");
}

}  // namespace zeva::maintenance
