// The texts of the system files and the runtime check's message.

#include <gtest/gtest.h>

#include "Maintenance/RuntimeCheck.h"
#include "Maintenance/SystemEntries.h"
#include "MaintenanceFixture.h"

namespace zeva::maintenance::testing {
namespace {

// The path is wrapped in double quotes. Inside them, ", $ and ` each get two backslashes in front,
// a backslash becomes four, and % is doubled, so /srv/%f/T gives "/srv/%%f/T". A newline, which
// would begin a new key, is refused with ZevaError.
TEST(SystemEntries, DesktopExecQuotesAndEscapesThePath) {
  struct Case {
    const char* program;
    const char* exec;
  };
  const Case cases[] = {
      {"/opt/ZevaBilgisayarYedekleme/ZevaBilgisayarYedeklemeTray",
       "\"/opt/ZevaBilgisayarYedekleme/ZevaBilgisayarYedeklemeTray\""},
      {"/srv/Program Dosyaları/Tray", "\"/srv/Program Dosyaları/Tray\""},
      {"/srv/a\"b$c`d/T", "\"/srv/a\\\\\"b\\\\$c\\\\`d/T\""},
      {"/srv/a\\b/T", "\"/srv/a\\\\\\\\b/T\""},
      {"/srv/%f/T", "\"/srv/%%f/T\""},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExec(c.program), c.exec) << c.program;
  EXPECT_THROW(DesktopExec("/srv/a\nExec=/bin/sh"), ZevaError);
}

// Every @ZEVA_INSTALL_DIR@ is replaced, twice in this unit. A folder containing a space, %, $ or a
// newline, a relative folder and an empty one all throw instead.
TEST(SystemEntries, ServiceUnitTakesTheProgramFolderAndRefusesFoldersThatChangeItsMeaning) {
  const std::string unit =
      ServiceUnit("ExecStart=@ZEVA_INSTALL_DIR@/ZevaBilgisayarYedekleme --service\n"
                  "Documentation=file://@ZEVA_INSTALL_DIR@/README.md\n",
                  "/srv/zeva/ZevaBilgisayarYedekleme");
  EXPECT_EQ(unit,
            "ExecStart=/srv/zeva/ZevaBilgisayarYedekleme/ZevaBilgisayarYedekleme --service\n"
            "Documentation=file:///srv/zeva/ZevaBilgisayarYedekleme/README.md\n");
  for (const char* folder : {"/srv/a b", "/srv/%n", "/srv/$HOME", "/srv/a\nUser=nobody", "relative", ""})
    EXPECT_THROW(ServiceUnit("ExecStart=@ZEVA_INSTALL_DIR@/x", folder), ZevaError) << folder;
}

TEST(SystemEntries, PolkitPolicyNamesTheInstalledWindowProgram) {
  const std::string policy = Slurp(std::string(ZEVA_SOURCE_DIR) +
                                   "/packaging/polkit/tr.com.zevabilgisayar.yedekleme.policy");
  // The & in the folder must come out as &amp; inside the annotation, and no /opt/ path from the
  // template may remain.
  const std::string text = PolkitPolicy(policy, "/srv/R&D/ZevaBilgisayarYedekleme");
  EXPECT_NE(text.find(">/srv/R&amp;D/ZevaBilgisayarYedekleme/ZevaBilgisayarYedekleme</annotate>"),
            std::string::npos);
  EXPECT_EQ(text.find("/opt/"), std::string::npos);
}

// A host whose loader lacks the window toolkit.
class HostWithoutQt : public ScopedHost {
 public:
  using ScopedHost::ScopedHost;
  // The main program lacks three libraries, the tray lacks one of them, and every other program
  // lacks none.
  std::vector<std::string> MissingLibraries(const std::string& program) override {
    if (program.find("Tray") == std::string::npos && program.ends_with("ZevaBilgisayarYedekleme"))
      return {"libQt6Widgets.so.6", "libQt6Gui.so.6", "libozel.so.1"};
    if (program.find("Tray") != std::string::npos) return {"libQt6Widgets.so.6"};
    return {};
  }
};

// The expected message names libQt6Widgets only once, though both programs lack it, and lists
// packages only for the two Qt libraries. The refusal also leaves the product folder uncreated.
TEST(RuntimeCheck, InstallRefusesNamingMissingLibrariesAndTheirPackages) {
  Installation in;
  HostWithoutQt host(in.root());
  platform::MaintenanceHostScope scope(host);
  RecordingOutput out;
  try {
    Install(in.tree, Authorization::HandedOver(), out);
    FAIL() << "installed without the runtime";
  } catch (const ZevaError& error) {
    EXPECT_STREQ(error.what(),
                 "Programların çalışma ortamı eksik; bulunamayan kütüphaneler: libQt6Widgets.so.6, "
                 "libQt6Gui.so.6, libozel.so.1. Kurulacak Debian 12 paketleri: libqt6widgets6, "
                 "libqt6gui6 (apt-get install).");
  }
  EXPECT_FALSE(fs::exists(in.Installed("")));
}

// Uses the default host directly, with no fixture, to check the built programs against this
// machine's loader.
TEST(RuntimeCheck, TheBuiltProgramsResolveEveryLibraryHere) {
  platform::MaintenanceHost& host = platform::DefaultMaintenanceHost();
  EXPECT_TRUE(host.MissingLibraries(std::string(ZEVA_BIN_DIR) + "/ZevaBilgisayarYedekleme").empty());
  EXPECT_TRUE(host.MissingLibraries(std::string(ZEVA_BIN_DIR) + "/ZevaBilgisayarYedeklemeTray").empty());
}

}  // namespace
}  // namespace zeva::maintenance::testing
