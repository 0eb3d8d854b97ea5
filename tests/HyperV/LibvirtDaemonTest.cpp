// ZevaHyperV against a real libvirt daemon: libvirtd in the foreground in
// session mode with every folder (configuration, sockets, state, logs) in a
// temp folder, QEMU under TCG and a tiny domain with a blank qcow2 disk that
// no OS boots from. Run as root, the daemon is run as the unprivileged
// "nobody", the way a session daemon is meant to run. Skipped, with the
// reason, where libvirtd, QEMU or qemu-img is missing or the daemon cannot
// start.

#include <gtest/gtest.h>
#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <pugixml.hpp>
#include <thread>

#include "HyperV/HyperVFixture.h"

namespace zeva::hypervtest {
namespace {

constexpr uid_t kNobody = 65534;

std::string Sha256Of(const fs::path& file) {
  std::string content = ReadFile(file);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

bool OnPath(const std::string& program) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"})
    if (::access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

class LibvirtDaemonTest : public ::testing::Test, public HyperVFixture {
 protected:
  void SetUp() override {
    for (const char* program : {"libvirtd", "qemu-system-x86_64", "qemu-img"})
      if (!OnPath(program)) {
        GTEST_SKIP() << program << " is not installed (Debian: libvirt-daemon, qemu-system-x86, qemu-utils)";
      }
    virSetErrorFunc(nullptr, [](void*, virErrorPtr) {});
    // The daemon's user reaches its folders and the source disk below the temp folder.
    fs::permissions(root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    daemonHome_ = root() / "libvirt-home";
    fs::create_directories(daemonHome_ / "run");
    fs::create_directories(root() / "disks");
    fs::permissions(daemonHome_ / "run", fs::perms::owner_all);
    if (::geteuid() == 0) {
      for (const auto& p : {daemonHome_, daemonHome_ / "run", root() / "disks"}) {
        ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
      }
    }
    StartDaemon();
    uri_ = "qemu:///session?socket=" + (daemonHome_ / "run" / "libvirt" / "libvirt-sock").string();
    for (int i = 0; i < 100 && !conn_; ++i) {
      if (fs::exists(daemonHome_ / "run" / "libvirt" / "libvirt-sock")) conn_ = virConnectOpen(uri_.c_str());
      if (!conn_) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      int status = 0;
      if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
        daemon_ = -1;
        break;
      }
    }
    if (!conn_) GTEST_SKIP() << "libvirtd did not start here:\n" << ReadFile(root() / "libvirtd.log");
    extraEnvironment["ZEVA_HYPERVISOR"] = "libvirt:" + uri_;
  }

  void TearDown() override {
    if (conn_) {
      // Session-mode QEMU processes outlive the daemon: every domain goes first.
      virDomainPtr* domains = nullptr;
      int n = virConnectListAllDomains(conn_, &domains, 0);
      for (int i = 0; i < n; ++i) {
        if (virDomainIsActive(domains[i]) == 1) virDomainDestroy(domains[i]);
        virDomainUndefine(domains[i]);
        virDomainFree(domains[i]);
      }
      free(domains);
      virConnectClose(conn_);
    }
    // The log daemon the session daemon started for QEMU's output goes too.
    pid_t logd = static_cast<pid_t>(std::atoi(ReadFile(daemonHome_ / "run" / "libvirt" / "virtlogd.pid").c_str()));
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
    if (logd > 1) ::kill(logd, SIGTERM);
  }

  void StartDaemon() {
    fs::path log = root() / "libvirtd.log";
    std::string home = daemonHome_.string();
    daemon_ = ::fork();
    if (daemon_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::setsid();
      ::clearenv();
      ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(96);
      if (::chdir(home.c_str()) != 0) ::_exit(97);
      ::execlp("libvirtd", "libvirtd", static_cast<char*>(nullptr));
      ::_exit(98);
    }
  }

  // A running domain: 64 MiB, TCG, a blank 16 MiB qcow2 disk, one user-mode adapter.
  std::string StartBlankDomain(const std::string& name) {
    fs::path disk = root() / "disks" / (name + ".qcow2");
    std::string command = "qemu-img create -q -f qcow2 '" + disk.string() + "' 16M";
    EXPECT_EQ(std::system(command.c_str()), 0);
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(disk.c_str(), kNobody, kNobody), 0);
    }
    std::string xml =
        "<domain type='qemu'><name>" + name +
        "</name><memory unit='MiB'>64</memory><vcpu>1</vcpu>"
        "<os><type arch='x86_64' machine='pc'>hvm</type><boot dev='hd'/></os>"
        "<devices><emulator>/usr/bin/qemu-system-x86_64</emulator>"
        "<disk type='file' device='disk'><driver name='qemu' type='qcow2'/><source file='" + disk.string() +
        "'/><target dev='vda' bus='virtio'/></disk>"
        "<interface type='user'><mac address='52:54:00:aa:bb:01'/><model type='virtio'/></interface>"
        "<video><model type='none'/></video><memballoon model='none'/>"
        "</devices></domain>";
    virDomainPtr dom = virDomainDefineXML(conn_, xml.c_str());
    EXPECT_NE(dom, nullptr) << virGetLastErrorMessage();
    if (!dom) return {};
    EXPECT_EQ(virDomainCreate(dom), 0) << virGetLastErrorMessage();
    char uuid[VIR_UUID_STRING_BUFLEN] = {};
    virDomainGetUUIDString(dom, uuid);
    virDomainFree(dom);
    return uuid;
  }

  std::string InactiveXml(const std::string& uuid) {
    virDomainPtr dom = virDomainLookupByUUIDString(conn_, uuid.c_str());
    if (!dom) return {};
    char* xml = virDomainGetXMLDesc(dom, VIR_DOMAIN_XML_INACTIVE);
    std::string text = xml ? xml : "";
    free(xml);
    virDomainFree(dom);
    return text;
  }

  bool Active(const std::string& uuid) {
    virDomainPtr dom = virDomainLookupByUUIDString(conn_, uuid.c_str());
    bool active = dom && virDomainIsActive(dom) == 1;
    if (dom) virDomainFree(dom);
    return active;
  }

  fs::path daemonHome_;
  pid_t daemon_ = -1;
  std::string uri_;
  virConnectPtr conn_ = nullptr;
};

// A running domain without a guest agent cannot be frozen for a consistent
// snapshot: the export is refused, nothing is published and the domain runs
// on from its own disk. Shut off, its disk is consistent as it stands: that
// backup verifies, and restores as a clone that is off, has a new id and its
// adapter's link down, while the source stays as it was.
TEST_F(LibvirtDaemonTest, RunningDomainWithoutAgentIsRefusedAndAShutOffOneBacksUpAndRestoresAsAClone) {
  std::string id = StartBlankDomain("bos01");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(Active(id));
  fs::path sourceDisk = root() / "disks" / "bos01.qcow2";
  std::string sourceXml = InactiveXml(id);

  Result list = Worker({"-Action", "List"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(list.OutHas("bos01")) << list.out;

  Result refused = Backup("bos01", Win("nas"), Win("stage"));
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_TRUE(refused.ErrHas("HYPER-V HATA: Bu Hyper-V host sürümü veri tutarlı Export-VM seçeneğini "
                             "desteklemiyor; sessizce crash-consistent yedek yapılmayacak."))
      << refused.err;
  EXPECT_TRUE(refused.OutHas("DIŞA AKTARIM BAŞLADI: bos01 (Running)")) << refused.out;
  for (const auto& e : fs::directory_iterator(root() / "nas"))
    EXPECT_NE(e.path().filename().string().rfind("ZevaHyperV_", 0), 0u) << e.path();
  EXPECT_TRUE(Active(id));
  EXPECT_EQ(InactiveXml(id), sourceXml);  // no overlay left as its disk
  for (const auto& e : fs::directory_iterator(root() / "stage"))
    EXPECT_EQ(e.path().filename().string().find("zeva-overlay"), std::string::npos) << e.path();

  virDomainPtr dom = virDomainLookupByUUIDString(conn_, id.c_str());
  ASSERT_NE(dom, nullptr);
  ASSERT_EQ(virDomainDestroy(dom), 0) << virGetLastErrorMessage();
  virDomainFree(dom);
  std::string sourceDigest = Sha256Of(sourceDisk);

  Result backup = Backup("bos01", Win("nas"), Win("stage"));
  ASSERT_EQ(backup.exitCode, 0) << backup.out << backup.err;
  EXPECT_TRUE(backup.OutHas("DIŞA AKTARIM BAŞLADI: bos01 (Off)")) << backup.out;
  EXPECT_TRUE(backup.OutHas("YEDEK BAŞARILI VE SHA256 DOĞRULANDI: ")) << backup.out;
  fs::path published = OnlyFolder(root() / "nas", "ZevaHyperV_");
  std::string backupWin = Win("nas/" + published.filename().string());
  EXPECT_EQ(Sha256Of(published / "bos01" / "Virtual Hard Disks" / "bos01.qcow2.vhdx"), sourceDigest);

  Result verify = Worker({"-Action", "Verify", "-BackupB64", B64(backupWin)});
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;

  Result restore = Worker({"-Action", "Restore", "-BackupB64", B64(backupWin), "-RestoreB64", B64(Win("kurtarma")),
                           "-StageB64", B64(Win("stage"))});
  ASSERT_EQ(restore.exitCode, 0) << restore.out << restore.err;
  EXPECT_TRUE(restore.OutHas("KURTARMA KOPYASI OLUŞTURULDU: bos01-")) << restore.out;

  // The clone: the one other domain, off, a new id, its disk in the restore folder, its link down.
  virDomainPtr* domains = nullptr;
  int n = virConnectListAllDomains(conn_, &domains, 0);
  ASSERT_EQ(n, 2);
  std::string cloneId;
  for (int i = 0; i < n; ++i) {
    char uuid[VIR_UUID_STRING_BUFLEN] = {};
    virDomainGetUUIDString(domains[i], uuid);
    if (uuid != id) cloneId = uuid;
    virDomainFree(domains[i]);
  }
  free(domains);
  ASSERT_FALSE(cloneId.empty());
  EXPECT_FALSE(Active(cloneId));
  EXPECT_TRUE(restore.OutHas("ID=" + cloneId)) << restore.out;
  pugi::xml_document clone;
  ASSERT_TRUE(clone.load_string(InactiveXml(cloneId).c_str()));
  auto devices = clone.child("domain").child("devices");
  std::string cloneDisk = devices.child("disk").child("source").attribute("file").as_string();
  EXPECT_NE(cloneDisk.find("/kurtarma/ZevaRestoredVM_"), std::string::npos) << cloneDisk;
  EXPECT_EQ(Sha256Of(cloneDisk), sourceDigest);
  auto nic = devices.child("interface");
  ASSERT_TRUE(nic);
  EXPECT_STREQ(nic.child("link").attribute("state").as_string(), "down");
  EXPECT_STRNE(nic.child("mac").attribute("address").as_string(), "52:54:00:aa:bb:01");

  // The source: its definition and its disk as they were.
  EXPECT_EQ(InactiveXml(id), sourceXml);
  EXPECT_EQ(Sha256Of(sourceDisk), sourceDigest);
}

}  // namespace
}  // namespace zeva::hypervtest
