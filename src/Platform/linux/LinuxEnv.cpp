/*
 * Builds the single process-wide platform environment, which owns one Linux implementation of each
 * service: files, clock, time zone, named objects, console, folders, snapshots, services, sealing,
 * shares, mail and SQL Server. Env::Default creates it on first call as a function-local static,
 * and each accessor returns a reference to a member that lives until the process ends. Building it
 * also turns off core dumps for the whole process.
 */
#include <sys/resource.h>

#include "Platform/Platform.h"
#include "Platform/linux/CurlMail.h"
#include "Platform/linux/FreeTdsClient.h"
#include "Platform/linux/LinuxClock.h"
#include "Platform/linux/LinuxConsole.h"
#include "Platform/linux/LinuxFileSystem.h"
#include "Platform/linux/LinuxFolders.h"
#include "Platform/linux/LinuxNamedObjects.h"
#include "Platform/linux/LinuxServiceControl.h"
#include "Platform/linux/LinuxSnapshots.h"
#include "Platform/linux/MachineSealer.h"
#include "Platform/linux/SmbConnections.h"

namespace zeva::platform {
namespace {

class LinuxEnv : public Env {
 public:
  // A process of the product may hold a typed password or a share account in
  // memory: it never leaves a core dump behind.
  LinuxEnv() {
    // Zero-initialised, this sets both the soft and the hard core-file limit to zero, and an
    // unprivileged process cannot raise its hard limit again.
    struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
  }

  // Each accessor hands out the same member on every call, so callers share one instance of each
  // service.
  FileSystem& Files() override { return files_; }
  Clock& Time() override { return clock_; }
  TimeZone& Zone() override { return zone_; }
  NamedObjects& Objects() override { return objects_; }
  Console& Terminal() override { return console_; }
  Folders& Dirs() override { return folders_; }
  SnapshotProvider& Snapshots() override { return snapshots_; }
  ServiceControl& Services() override { return services_; }
  SecretSealer& Sealer() override { return sealer_; }
  ShareConnections& Shares() override { return shares_; }
  MailTransport& Mail() override { return mail_; }
  SqlServerClient& SqlServer() override { return sqlServer_; }

 private:
  linux_impl::LinuxFileSystem files_;
  linux_impl::LinuxClock clock_;
  linux_impl::LinuxTimeZone zone_;
  linux_impl::LinuxNamedObjects objects_;
  linux_impl::LinuxConsole console_;
  linux_impl::LinuxFolders folders_;
  linux_impl::LinuxSnapshots snapshots_;
  linux_impl::LinuxServiceControl services_;
  linux_impl::MachineSealer sealer_;
  linux_impl::SmbConnections shares_;
  linux_impl::CurlMailTransport mail_;
  linux_impl::FreeTdsClient sqlServer_;
};

}  // namespace

Env& Env::Default() {
  static LinuxEnv env;
  return env;
}

}  // namespace zeva::platform
