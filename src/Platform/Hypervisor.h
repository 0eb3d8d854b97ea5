#pragma once

// The virtual machines of this host, as the Hyper-V programs need them: list,
// export with a data-consistent capture, import as a copy under a new id, and
// the network adapters of a VM. Folders are in the product's Windows form.
// Failures are ZevaError carrying the hypervisor's own message.

#include <memory>
#include <string>
#include <vector>

namespace zeva::platform {

struct VirtualMachine {
  std::string name;
  std::string id;       // hyphenated lowercase GUID
  std::string state;    // "Running", "Off", "Paused", "Saved", ...
  std::string version;  // configuration version, "9.0"
};

struct NetworkAdapter {
  std::string name;
  std::string switchName;  // empty: not connected to any switch
};

class Hypervisor {
 public:
  virtual ~Hypervisor() = default;
  virtual std::vector<VirtualMachine> List() = 0;
  // Every VM carrying exactly this name; a name that matches none fails with
  // the hypervisor's own message.
  virtual std::vector<VirtualMachine> FindByName(const std::string& name) = 0;
  // Whether this host can export a running VM with a data-consistent capture.
  // A host that cannot is refused; there is no crash-consistent fallback.
  virtual bool SupportsConsistentCapture() = 0;
  // A complete export (configuration under "Virtual Machines", disks, checkpoint
  // files) into a subfolder of `folder` named after the VM. A running VM keeps
  // running.
  virtual void Export(const VirtualMachine& vm, const std::string& folder) = 0;
  // Registers a copy of the exported VM whose configuration file is
  // `configurationFile`, under a new id, its configuration copied under
  // `vmFolder` and its disks under `vhdFolder`. Returns the new VM.
  virtual VirtualMachine ImportCopy(const std::string& configurationFile, const std::string& vmFolder,
                                    const std::string& vhdFolder) = 0;
  virtual std::vector<NetworkAdapter> Adapters(const VirtualMachine& vm) = 0;
  // Detaches the adapter from its switch; the adapter stays present.
  virtual void Disconnect(const VirtualMachine& vm, const std::string& adapterName) = 0;
};

// The hypervisor named by `setting` ("folder:<host folder>", "libvirt:<uri>");
// an empty setting takes the environment variable ZEVA_HYPERVISOR, and when
// that is unset too, libvirt at qemu:///system.
std::unique_ptr<Hypervisor> OpenHypervisor(const std::string& setting = std::string());

}  // namespace zeva::platform
