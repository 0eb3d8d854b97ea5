// The unit file is the service's registration where systemd does not run
// the machine: the pid-file manager answers for it and starts its program.

#include <gtest/gtest.h>

#include "MaintenanceFixture.h"
#include "Platform/linux/LinuxServiceControl.h"
#include "Platform/linux/SystemRoot.h"

namespace zeva::maintenance::testing {
namespace {

// The unit is written under the temp system root that the fixture's ZEVA_SYSTEM_ROOT points to.
// The cases cover a plain absolute program, a leading "-" and quotes around a path with a space
// both stripped, a bare program name refused, and a unit with no ExecStart. Removing the file also
// gives no program.
TEST(ServiceRegistration, ExecStartProgramIsReadFromTheRegisteredUnit) {
  Installation in;
  const std::string unit = in.System("etc/systemd/system/Ornek.service");
  struct Case {
    const char* line;
    std::optional<std::string> program;
  };
  const Case cases[] = {
      {"ExecStart=/opt/Z/ZevaBilgisayarYedekleme --service", "/opt/Z/ZevaBilgisayarYedekleme"},
      {"ExecStart=-\"/srv/a b/prog\" --service", "/srv/a b/prog"},
      {"ExecStart=prog --service", std::nullopt},
      {"Description=yok", std::nullopt},
  };
  for (const Case& c : cases) {
    WriteText(unit, std::string("[Service]\n") + c.line + "\n");
    EXPECT_EQ(platform::linux_impl::RegisteredServiceProgram("Ornek"), c.program) << c.line;
  }
  fs::remove(unit);
  EXPECT_EQ(platform::linux_impl::RegisteredServiceProgram("Ornek"), std::nullopt);
}

TEST(ServiceRegistration, QueryAndStartFollowTheRegisteredUnit) {
  // The pid-file manager tested here only answers where systemd does not run the machine.
  if (platform::linux_impl::SystemdRunsMachine()) GTEST_SKIP() << "systemd runs this machine";
  Installation in;
  platform::linux_impl::LinuxServiceControl services;
  // Before any unit is written, the name is unknown.
  EXPECT_EQ(services.Query("ZevaBilgisayarYedekleme"), platform::ServiceState::kNotInstalledOrUnreachable);

  // Registered with a program outside the program folder: that one starts.
  const std::string program = in.root() + "/baska/ZevaBilgisayarYedekleme";
  fs::create_directories(in.root() + "/baska");
  fs::copy_file(in.dist + "/ZevaBilgisayarYedekleme", program);
  WriteText(in.System("etc/systemd/system/ZevaBilgisayarYedekleme.service"),
            "[Service]\nExecStart=" + program + " --service\n");
  // A unit with no running process reads as stopped.
  EXPECT_EQ(services.Query("ZevaBilgisayarYedekleme"), platform::ServiceState::kStopped);
  services.Start("ZevaBilgisayarYedekleme");
  EXPECT_EQ(services.Query("ZevaBilgisayarYedekleme"), platform::ServiceState::kRunning);
  // The service's pid resolves to the copy outside dist, which shows that Start took its program
  // from the unit.
  EXPECT_EQ(Process::ExecutableOf(in.host.ServiceProcessId("ZevaBilgisayarYedekleme")), program);
  services.Stop("ZevaBilgisayarYedekleme");
  EXPECT_EQ(services.Query("ZevaBilgisayarYedekleme"), platform::ServiceState::kStopped);
}

}  // namespace
}  // namespace zeva::maintenance::testing
