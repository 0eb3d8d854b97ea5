// The libvirt backend on libvirt's built-in test driver (test:///default):
// the API paths of listing, export, import as a copy and disconnecting,
// without a daemon. No VM really runs here; a QEMU host is where the
// quiesced snapshot of a running domain is exercised.

#include <gtest/gtest.h>
#include <libvirt/libvirt.h>

#include <filesystem>
#include <fstream>

#include "Common/Error.h"
#include "HyperV/HyperVFixture.h"
#include "Platform/Hypervisor.h"

namespace zeva::hypervtest {
namespace {

class LibvirtTest : public ::testing::Test, public HyperVFixture {
 protected:
  void SetUp() override {
    // test:///default keeps one state per process, shared by its connections.
    conn_ = virConnectOpen("test:///default");
    ASSERT_NE(conn_, nullptr);
    hypervisor_ = platform::OpenHypervisor("libvirt:test:///default");
  }
  void TearDown() override {
    hypervisor_.reset();
    virConnectClose(conn_);
  }
  // A shut-off domain with one file disk and one adapter on "default".
  void DefineDomain(const std::string& name, const fs::path& disk) {
    WriteFile(disk, std::string(4096, 'd'));
    std::string xml = "<domain type='test'><name>" + name +
                      "</name><memory>65536</memory><os><type arch='x86_64' machine='pc'>hvm</type></os>"
                      "<devices><disk type='file' device='disk'><source file='" + disk.string() +
                      "'/><target dev='vda' bus='virtio'/></disk>"
                      "<interface type='network'><mac address='52:54:00:12:34:56'/><source network='default'/></interface>"
                      "</devices></domain>";
    virDomainPtr dom = virDomainDefineXML(conn_, xml.c_str());
    ASSERT_NE(dom, nullptr);
    virDomainFree(dom);
  }

  virConnectPtr conn_ = nullptr;
  std::unique_ptr<platform::Hypervisor> hypervisor_;
};

TEST_F(LibvirtTest, ListsAndFindsDomains) {
  bool sawTest = false;
  for (const auto& vm : hypervisor_->List())
    if (vm.name == "test") {
      sawTest = true;
      EXPECT_EQ(vm.state, "Running");
      EXPECT_EQ(vm.id.size(), 36u);
    }
  EXPECT_TRUE(sawTest);
  EXPECT_EQ(hypervisor_->FindByName("test").size(), 1u);
  try {
    hypervisor_->FindByName("yok-boyle-bir-vm");
    FAIL() << "an unknown name was found";
  } catch (const ZevaError& e) {
    EXPECT_NE(std::string(e.what()).find("yok-boyle-bir-vm"), std::string::npos) << e.what();
  }
}

TEST_F(LibvirtTest, ExportThenImportAsADisconnectedCopyWithANewId) {
  DefineDomain("web01", root() / "disks" / "web01.qcow2");
  auto vm = hypervisor_->FindByName("web01").front();
  EXPECT_EQ(vm.state, "Off");
  hypervisor_->Export(vm, Win("export"));
  fs::path exported = root() / "export" / "web01";
  fs::path config = exported / "Virtual Machines" / (vm.id + ".xml");
  ASSERT_TRUE(fs::exists(config));
  // Named so that the export's inventory counts it as a virtual disk.
  ASSERT_TRUE(fs::exists(exported / "Virtual Hard Disks" / "web01.qcow2.vhdx"));

  fs::create_directories(root() / "restored" / "VM");
  fs::create_directories(root() / "restored" / "VHD");
  auto clone = hypervisor_->ImportCopy(Win("export/web01/Virtual Machines/" + vm.id + ".xml"),
                                       Win("restored/VM"), Win("restored/VHD"));
  EXPECT_NE(clone.id, vm.id);
  EXPECT_EQ(clone.state, "Off");
  // libvirt names are unique: beside its source the clone's name gets its id's first digits.
  EXPECT_EQ(clone.name, "web01-" + clone.id.substr(0, 8));
  EXPECT_TRUE(fs::exists(root() / "restored" / "VHD" / "web01.qcow2"));

  auto adapters = hypervisor_->Adapters(clone);
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters[0].switchName, "default");
  EXPECT_NE(adapters[0].name, "52:54:00:12:34:56");  // a new MAC address
  hypervisor_->Disconnect(clone, adapters[0].name);
  EXPECT_EQ(hypervisor_->Adapters(clone)[0].switchName, "");
  // The source keeps its adapter connected.
  EXPECT_EQ(hypervisor_->Adapters(vm)[0].switchName, "default");
}

}  // namespace
}  // namespace zeva::hypervtest
