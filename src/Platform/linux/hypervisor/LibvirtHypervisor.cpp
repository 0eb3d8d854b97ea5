/*
 * Maps the Hypervisor operations onto one libvirt connection, reading each domain's state and XML
 * definition on demand and changing domains only by defining new XML. Export of a running domain
 * takes a quiesced, disk-only external snapshot so the original disks can be copied while the
 * guest writes to overlays, then merges those back. ImportCopy reads such an export and gives the
 * definition a new UUID, a name if needed and new disk paths before defining it. Adapters are
 * identified by MAC address.
 */
#include "Platform/linux/hypervisor/LibvirtHypervisor.h"

#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>
#include <unistd.h>

#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/HostPaths.h"

namespace zeva::platform::linux_impl {
namespace {

namespace fs = std::filesystem;

// Prefers the message of libvirt's last error and falls back to the given text when there is none.
[[noreturn]] void ThrowLibvirt(const std::string& what) {
  const virError* error = virGetLastError();
  std::string message = error && error->message ? error->message : what;
  throw ZevaError(message);
}

struct Domain {
  virDomainPtr ptr = nullptr;
  explicit Domain(virDomainPtr p) : ptr(p) {}
  ~Domain() {
    if (ptr) virDomainFree(ptr);
  }
  Domain(const Domain&) = delete;
  Domain& operator=(const Domain&) = delete;
};

std::string StateName(int state) {
  // Blocked domains count as running, a domain shutting down as stopping and a PM-suspended one as
  // saved. Shut off, crashed and any other state map to "Off".
  switch (state) {
    case VIR_DOMAIN_RUNNING: return "Running";
    case VIR_DOMAIN_BLOCKED: return "Running";
    case VIR_DOMAIN_PAUSED: return "Paused";
    case VIR_DOMAIN_SHUTDOWN: return "Stopping";
    case VIR_DOMAIN_PMSUSPENDED: return "Saved";
    default: return "Off";
  }
}

std::string XmlOf(virDomainPtr dom, unsigned flags) {
  char* xml = virDomainGetXMLDesc(dom, flags);
  if (!xml) ThrowLibvirt("virDomainGetXMLDesc");
  std::string text = xml;
  free(xml);
  return text;
}

std::string Serialize(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "  ");
  return out.str();
}

std::string Hyphenated(const std::string& digits) {
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
         digits.substr(16, 4) + "-" + digits.substr(20);
}

// The version is the os/type element's machine attribute, else its text. <type
// machine='q35'>hvm</type> gives "q35", and <type>hvm</type> gives "hvm".
VirtualMachine ToVm(virDomainPtr dom) {
  VirtualMachine vm;
  vm.name = virDomainGetName(dom);
  char uuid[VIR_UUID_STRING_BUFLEN] = {};
  virDomainGetUUIDString(dom, uuid);
  vm.id = uuid;
  int state = 0, reason = 0;
  if (virDomainGetState(dom, &state, &reason, 0) < 0) ThrowLibvirt("virDomainGetState");
  vm.state = StateName(state);
  pugi::xml_document doc;
  doc.load_string(XmlOf(dom, VIR_DOMAIN_XML_INACTIVE).c_str());
  auto type = doc.child("domain").child("os").child("type");
  vm.version = type.attribute("machine").as_string(type.text().as_string(""));
  return vm;
}

// The file-backed disks of a definition: target device and source file.
std::vector<std::pair<std::string, std::string>> DiskFiles(const pugi::xml_document& doc) {
  std::vector<std::pair<std::string, std::string>> disks;
  for (auto disk : doc.child("domain").child("devices").children("disk")) {
    // A disk element without a device attribute counts as a disk; cdrom and floppy devices are
    // skipped.
    if (std::string(disk.attribute("device").as_string("disk")) != "disk") continue;
    std::string file = disk.child("source").attribute("file").as_string("");
    if (!file.empty()) disks.emplace_back(disk.child("target").attribute("dev").as_string(""), file);
  }
  return disks;
}

// The name of a disk in an export: its own file name with ".vhdx" added, so
// the export's inventory counts it as a virtual disk whatever its format
// (the definition beside it keeps the format); an import takes it off again.
constexpr const char* kDiskSuffix = ".vhdx";
// "/images/a.qcow2" becomes "a.qcow2.vhdx", and ImportCopy looks for exactly that name again.
std::string ExportedDiskName(const std::string& file) { return fs::path(file).filename().string() + kDiskSuffix; }

class LibvirtHypervisor : public Hypervisor {
 public:
  // The empty error callback stops libvirt's default printing of errors. A failed virConnectOpen
  // throws with libvirt's message.
  explicit LibvirtHypervisor(const std::string& uri) {
    // Errors reach the caller as ZevaError; libvirt prints nothing itself.
    virSetErrorFunc(nullptr, [](void*, virErrorPtr) {});
    conn_ = virConnectOpen(uri.c_str());
    if (!conn_) ThrowLibvirt("virConnectOpen " + uri);
  }
  ~LibvirtHypervisor() override { virConnectClose(conn_); }

  std::vector<VirtualMachine> List() override {
    virDomainPtr* domains = nullptr;
    // The returned array and each domain in it belong to the caller: each domain is freed by its
    // Domain wrapper and the array itself by free.
    int n = virConnectListAllDomains(conn_, &domains, 0);
    if (n < 0) ThrowLibvirt("virConnectListAllDomains");
    std::vector<VirtualMachine> vms;
    for (int i = 0; i < n; ++i) {
      Domain dom(domains[i]);
      vms.push_back(ToVm(dom.ptr));
    }
    free(domains);
    return vms;
  }

  std::vector<VirtualMachine> FindByName(const std::string& name) override {
    // A lookup by exact name finds at most one domain. Only the no-domain error becomes the
    // not-found message; other errors keep libvirt's text.
    Domain dom(virDomainLookupByName(conn_, name.c_str()));
    if (!dom.ptr) {
      const virError* error = virGetLastError();
      if (error && error->code == VIR_ERR_NO_DOMAIN)
        throw ZevaError("Hyper-V \"" + name + "\" adlı bir sanal makine bulamadı.");
      ThrowLibvirt(name);
    }
    return {ToVm(dom.ptr)};
  }

  bool SupportsConsistentCapture() override { return true; }

  // The definition and disk list are taken first, and the snapshot then diverts guest writes to
  // overlays. The original files are copied while unchanged, and the overlays are committed back
  // even when copying failed, before that error is rethrown. The definition is written last, and
  // WriteText refuses to overwrite an existing file.
  void Export(const VirtualMachine& vm, const std::string& folder) override {
    Domain dom(Lookup(vm.id));
    fs::path target = fs::path(ToHostPath(folder)) / SafeName(vm.name);
    fs::create_directories(target / "Virtual Machines");
    fs::create_directories(target / "Virtual Hard Disks");
    std::string xml = XmlOf(dom.ptr, VIR_DOMAIN_XML_INACTIVE | VIR_DOMAIN_XML_SECURE);
    pugi::xml_document doc;
    doc.load_string(xml.c_str());
    auto disks = DiskFiles(doc);
    int state = 0, reason = 0;
    virDomainGetState(dom.ptr, &state, &reason, 0);
    // Only these states have a running guest whose disks can change; other domains' files are
    // copied as they are.
    bool live = state == VIR_DOMAIN_RUNNING || state == VIR_DOMAIN_PAUSED || state == VIR_DOMAIN_BLOCKED;
    std::vector<std::string> overlays;
    if (live && !disks.empty()) {
      // Quiesced: the guest agent freezes the guest's file systems for the
      // moment of the snapshot. No agent, no export.
      std::ostringstream snap;
      snap << "<domainsnapshot><name>zeva-export-" << NewGuid() << "</name><disks>";
      for (const auto& [dev, file] : disks) {
        // Overlays go in the export folder's parent, named with a fresh GUID and the target device
        // so several disks cannot collide.
        std::string overlay = (fs::path(ToHostPath(folder)).parent_path() /
                               (".zeva-overlay-" + NewGuid() + "-" + dev + ".qcow2")).string();
        overlays.push_back(overlay);
        snap << "<disk name='" << dev << "' snapshot='external'><source file='" << overlay << "'/></disk>";
      }
      snap << "</disks></domainsnapshot>";
      // Disk-only leaves memory out, and quiesce needs the guest agent to freeze file systems.
      // Atomic makes all disks switch or none. No-metadata leaves libvirt without a snapshot
      // record, so nothing remains once the overlays are committed.
      virDomainSnapshotPtr s = virDomainSnapshotCreateXML(
          dom.ptr, snap.str().c_str(),
          VIR_DOMAIN_SNAPSHOT_CREATE_DISK_ONLY | VIR_DOMAIN_SNAPSHOT_CREATE_QUIESCE |
              VIR_DOMAIN_SNAPSHOT_CREATE_ATOMIC | VIR_DOMAIN_SNAPSHOT_CREATE_NO_METADATA);
      if (!s) RefuseWithoutQuiesce();
      virDomainSnapshotFree(s);
    }
    std::exception_ptr failure;
    try {
      for (const auto& [dev, file] : disks)
        fs::copy_file(file, target / "Virtual Hard Disks" / ExportedDiskName(file),
                      fs::copy_options::overwrite_existing);
    } catch (...) {
      // Kept instead of thrown so CommitOverlays still runs; otherwise the domain would keep
      // writing to the overlay files.
      failure = std::current_exception();
    }
    if (!overlays.empty()) CommitOverlays(dom.ptr, disks, overlays);
    if (failure) std::rethrow_exception(failure);
    WriteText(target / "Virtual Machines" / (vm.id + ".xml"), xml);
  }

  VirtualMachine ImportCopy(const std::string& configurationFile, const std::string& vmFolder,
                            const std::string& vhdFolder) override {
    fs::path config = ToHostPath(configurationFile);
    pugi::xml_document doc;
    if (!doc.load_file(config.c_str())) throw ZevaError("Sanal makine tanımı okunamadı: " + configurationFile);
    fs::path vmHost = ToHostPath(vmFolder), vhdHost = ToHostPath(vhdFolder);
    // The export root is two levels above the configuration file, so the file must sit in "Virtual
    // Machines" with the disks in the sibling "Virtual Hard Disks".
    fs::path exported = config.parent_path().parent_path();
    auto domain = doc.child("domain");
    domain.remove_child("uuid");
    std::string newId = Hyphenated(NewGuid());
    domain.prepend_child("uuid").text().set(newId.c_str());
    // libvirt names are unique on a host: a clone beside its source gets the
    // first digits of its new id added.
    std::string name = domain.child("name").text().as_string();
    if (Domain existing(virDomainLookupByName(conn_, name.c_str())); existing.ptr) {
      name += "-" + newId.substr(0, 8);
      domain.child("name").text().set(name.c_str());
    } else {
      // Clears the failed lookup's error so that a later ThrowLibvirt does not report it.
      virResetLastError();
    }
    for (auto disk : domain.child("devices").children("disk")) {
      auto source = disk.child("source");
      std::string file = source.attribute("file").as_string("");
      if (file.empty()) continue;
      // Each disk is copied from its suffixed export copy back to its original file name, and the
      // definition is pointed at the copy.
      fs::path copy = vhdHost / fs::path(file).filename();
      fs::copy_file(exported / "Virtual Hard Disks" / ExportedDiskName(file), copy,
                    fs::copy_options::overwrite_existing);
      source.attribute("file").set_value(copy.c_str());
    }
    // Dropping the mac elements lets libvirt assign new addresses, so the clone does not share
    // them with its source.
    for (auto nic : domain.child("devices").children("interface")) nic.remove_child("mac");
    std::string xml = Serialize(doc);
    WriteText(vmHost / (newId + ".xml"), xml);
    Domain dom(virDomainDefineXML(conn_, xml.c_str()));
    if (!dom.ptr) ThrowLibvirt("virDomainDefineXML");
    return ToVm(dom.ptr);
  }

  // An adapter's name is its MAC address, which Disconnect matches. Its switch is the network
  // source, else the bridge source.
  std::vector<NetworkAdapter> Adapters(const VirtualMachine& vm) override {
    Domain dom(Lookup(vm.id));
    pugi::xml_document doc;
    doc.load_string(XmlOf(dom.ptr, VIR_DOMAIN_XML_INACTIVE).c_str());
    std::vector<NetworkAdapter> adapters;
    for (auto nic : doc.child("domain").child("devices").children("interface")) {
      auto source = nic.child("source");
      std::string sw = source.attribute("network").as_string(source.attribute("bridge").as_string(""));
      // QEMU's own user-mode network has no switch of its own: it is named by its type.
      if (sw.empty()) sw = nic.attribute("type").as_string("");
      if (std::string(nic.child("link").attribute("state").as_string("up")) == "down") sw.clear();
      adapters.push_back({nic.child("mac").attribute("address").as_string(""), sw});
    }
    return adapters;
  }

  // The persistent definition is written again with the adapter's link
  // down: the same for a domain that is off (a restored clone) on every
  // driver, and the next start of a running one comes up disconnected.
  void Disconnect(const VirtualMachine& vm, const std::string& adapterName) override {
    Domain dom(Lookup(vm.id));
    pugi::xml_document doc;
    doc.load_string(XmlOf(dom.ptr, VIR_DOMAIN_XML_INACTIVE | VIR_DOMAIN_XML_SECURE).c_str());
    for (auto nic : doc.child("domain").child("devices").children("interface")) {
      if (adapterName != nic.child("mac").attribute("address").as_string("")) continue;
      auto link = nic.child("link");
      // A missing link element or state attribute is created, so every matching interface ends
      // with state='down'.
      if (!link) link = nic.append_child("link");
      if (!link.attribute("state")) link.append_attribute("state");
      link.attribute("state").set_value("down");
    }
    Domain redefined(virDomainDefineXML(conn_, Serialize(doc).c_str()));
    if (!redefined.ptr) ThrowLibvirt("virDomainDefineXML");
  }

 private:
  // Returns a new reference that the caller wraps in a Domain; unknown ids throw with libvirt's
  // message.
  virDomainPtr Lookup(const std::string& id) {
    virDomainPtr dom = virDomainLookupByUUIDString(conn_, id.c_str());
    if (!dom) ThrowLibvirt(id);
    return dom;
  }

  // A guest that cannot be frozen (no guest agent configured, or none
  // answering) gets the refusal a host without data-consistent export gives;
  // a crash-consistent copy is never taken in its place.
  [[noreturn]] static void RefuseWithoutQuiesce() {
    const virError* error = virGetLastError();
    int code = error ? error->code : VIR_ERR_OK;
    // Only these codes, for a missing or silent guest agent or an unsupported operation, give the
    // fixed refusal; any other failure carries libvirt's own message.
    if (code == VIR_ERR_ARGUMENT_UNSUPPORTED || code == VIR_ERR_AGENT_UNRESPONSIVE ||
        code == VIR_ERR_AGENT_UNSYNCED || code == VIR_ERR_OPERATION_UNSUPPORTED ||
        code == VIR_ERR_NO_SUPPORT)
      throw ZevaError(
          "Bu Hyper-V host sürümü veri tutarlı Export-VM seçeneğini desteklemiyor; sessizce crash-consistent "
          "yedek yapılmayacak.");
    ThrowLibvirt("virDomainSnapshotCreateXML");
  }

  static std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name) out += (c == '/' || c == '\\') ? '_' : c;
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
  }

  static void WriteText(const fs::path& file, const std::string& text) {
    // The "x" mode makes fopen fail when the file already exists, so an earlier file is never
    // overwritten.
    FILE* f = std::fopen(file.c_str(), "wbx");
    if (!f) ThrowSystemError(winerr::kAccessDenied, file.string());
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  // Merges the writes the overlays took back into the original disks and
  // makes them active again; the overlay files are removed afterwards.
  static void CommitOverlays(virDomainPtr dom, const std::vector<std::pair<std::string, std::string>>& disks,
                             const std::vector<std::string>& overlays) {
    for (size_t i = 0; i < disks.size(); ++i) {
      const std::string& dev = disks[i].first;
      // An active, shallow commit merges the top overlay into the layer beneath it, the original
      // file.
      if (virDomainBlockCommit(dom, dev.c_str(), nullptr, nullptr, 0,
                               VIR_DOMAIN_BLOCK_COMMIT_ACTIVE | VIR_DOMAIN_BLOCK_COMMIT_SHALLOW) < 0)
        ThrowLibvirt("virDomainBlockCommit");
      // Polls every 200 ms until the job is gone or its progress reaches a nonzero end, which for
      // an active commit means both layers match.
      for (;;) {
        virDomainBlockJobInfo info{};
        int r = virDomainGetBlockJobInfo(dom, dev.c_str(), &info, 0);
        if (r < 0) ThrowLibvirt("virDomainGetBlockJobInfo");
        if (r == 0 || (info.end > 0 && info.cur == info.end)) break;
        ::usleep(200000);
      }
      // Pivoting ends the job and makes the original file the active layer again; only after that
      // can the overlay be deleted.
      if (virDomainBlockJobAbort(dom, dev.c_str(), VIR_DOMAIN_BLOCK_JOB_ABORT_PIVOT) < 0)
        ThrowLibvirt("virDomainBlockJobAbort");
      std::error_code ignored;
      fs::remove(overlays[i], ignored);
    }
  }

  virConnectPtr conn_ = nullptr;
};

}  // namespace

std::unique_ptr<Hypervisor> OpenLibvirtHypervisor(const std::string& uri) {
  return std::make_unique<LibvirtHypervisor>(uri);
}

}  // namespace zeva::platform::linux_impl
