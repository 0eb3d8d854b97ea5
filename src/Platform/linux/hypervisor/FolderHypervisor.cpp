/*
 * Keeps virtual machines as folders under a host folder, each holding a vm.json that every
 * operation reads afresh, so nothing is cached between calls. Export copies a VM's folder, and the
 * folders named by its VirtualMachinePath and VhdPath, into a folder named after the VM.
 * ImportCopy finds an export's root from a configuration file inside it, copies its files and
 * registers a new VM folder with a fresh id. Disconnect rewrites vm.json through a temporary file.
 */
#include "Platform/linux/hypervisor/FolderHypervisor.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/HostPaths.h"

namespace zeva::platform::linux_impl {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kConfigName = "vm.json";

// For a 32-character string this gives the 8-4-4-4-12 grouping; substr(20) takes whatever remains.
std::string HyphenatedGuid() {
  std::string g = NewGuid();
  return g.substr(0, 8) + "-" + g.substr(8, 4) + "-" + g.substr(12, 4) + "-" + g.substr(16, 4) + "-" +
         g.substr(20);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsDisk(const fs::path& p) {
  std::string ext = Lower(p.extension().string());
  return ext == ".vhd" || ext == ".vhdx" || ext == ".avhdx";
}

// A VM name as one folder name: separators and dot names cannot reach
// outside the folder it is made in.
std::string FolderNameOf(const std::string& name) {
  std::string out;
  // Each slash, backslash or NUL becomes an underscore, and empty or dot names get a leading one:
  // "a/b" gives "a_b", ".." gives "_..", and "" gives "_".
  for (char c : name) out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out;
}

Json ReadJson(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) ThrowSystemError(winerr::kFileNotFound, file.string());
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
  try {
    return Json::parse(s);
  } catch (const std::exception& e) {
    throw ZevaError("Sanal makine yapılandırması okunamadı: " + file.string() + " (" + e.what() + ")");
  }
}

void WriteJson(const fs::path& file, const Json& json) {
  fs::path temp = file;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << json.dump(2);
    if (!out) ThrowSystemError(winerr::kAccessDenied, temp.string());
  }
  fs::rename(temp, file);
}

// Files and folders below `from` into `to`; links are skipped, never followed.
void CopyTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_symlink()) continue;
    fs::path target = to / entry.path().filename();
    if (entry.is_directory()) {
      CopyTree(entry.path(), target);
    } else if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    }
  }
}

class FolderHypervisor : public Hypervisor {
 public:
  explicit FolderHypervisor(fs::path host) : host_(std::move(host)) {}

  std::vector<VirtualMachine> List() override {
    std::vector<VirtualMachine> vms;
    for (const auto& [folder, json] : Machines()) vms.push_back(ToVm(folder, json));
    return vms;
  }

  // Matching ignores case and can return several VMs with the same name; finding none throws.
  std::vector<VirtualMachine> FindByName(const std::string& name) override {
    std::vector<VirtualMachine> found;
    for (const auto& vm : List())
      if (EqualsIgnoreCase(vm.name, name)) found.push_back(vm);
    if (found.empty())
      throw ZevaError("Hyper-V \"" + name + "\" adlı bir sanal makine bulamadı.");
    return found;
  }

  bool SupportsConsistentCapture() override {
    return !fs::exists(host_ / ".no-data-consistent-capture");
  }

  void Export(const VirtualMachine& vm, const std::string& folder) override {
    auto [source, json] = Find(vm.id);
    fs::path target = fs::path(ToHostPath(folder)) / FolderNameOf(vm.name);
    CopyTree(source, target);
    // Paths stored in vm.json go through ToHostPath before copying. Their contents land under the
    // export's "Virtual Machines" and "Virtual Hard Disks" folders.
    if (json.contains("VirtualMachinePath"))
      CopyTree(ToHostPath(json["VirtualMachinePath"].get<std::string>()), target / "Virtual Machines");
    if (json.contains("VhdPath"))
      CopyTree(ToHostPath(json["VhdPath"].get<std::string>()), target / "Virtual Hard Disks");
  }

  VirtualMachine ImportCopy(const std::string& configurationFile, const std::string& vmFolder,
                            const std::string& vhdFolder) override {
    fs::path config = ToHostPath(configurationFile);
    fs::path machines = config.parent_path();
    // Walks up from the configuration file's folder to the nearest ancestor named "Virtual
    // Machines", in any case, and takes its parent as the export root. For ".../Exp/Virtual
    // Machines/abc/vm.xml" the root is ".../Exp"; reaching the file system root throws instead.
    while (!machines.empty() && machines != machines.root_path() &&
           !EqualsIgnoreCase(machines.filename().string(), "Virtual Machines"))
      machines = machines.parent_path();
    if (machines.empty() || machines == machines.root_path())
      throw ZevaError("Sanal makine yapılandırma dosyası içe aktarılamadı: " + configurationFile);
    fs::path exported = machines.parent_path();
    Json source = fs::exists(exported / kConfigName) ? ReadJson(exported / kConfigName) : Json::object();

    fs::path vmHost = ToHostPath(vmFolder), vhdHost = ToHostPath(vhdFolder);
    CopyTree(machines, vmHost);
    fs::create_directories(vhdHost);
    // Disk files found anywhere under the export are copied flat into vhdHost, keyed by file name
    // alone.
    for (const auto& entry : fs::recursive_directory_iterator(exported)) {
      if (entry.is_regular_file() && !entry.is_symlink() && IsDisk(entry.path()))
        fs::copy_file(entry.path(), vhdHost / entry.path().filename(), fs::copy_options::overwrite_existing);
    }

    // Name and Version come from the export's own vm.json when present, else from the export
    // folder's name and "9.0". The new VM is always Off and points at the given folders.
    std::string name = source.value("Name", exported.filename().string());
    std::string id = HyphenatedGuid();
    Json registered = Json::object();
    registered["Name"] = name;
    registered["Id"] = id;
    registered["State"] = "Off";
    registered["Version"] = source.value("Version", "9.0");
    registered["Adapters"] = source.contains("Adapters") ? source["Adapters"] : Json::array();
    registered["VirtualMachinePath"] = vmFolder;
    registered["VhdPath"] = vhdFolder;
    // The folder name adds a new GUID to the safe name, so importing the same export twice makes
    // two separate VMs.
    fs::path folder = host_ / (FolderNameOf(name) + "_" + NewGuid());
    fs::create_directories(folder);
    WriteJson(folder / kConfigName, registered);
    return ToVm(folder, registered);
  }

  std::vector<NetworkAdapter> Adapters(const VirtualMachine& vm) override {
    auto [folder, json] = Find(vm.id);
    std::vector<NetworkAdapter> adapters;
    for (const auto& a : json.value("Adapters", Json::array()))
      adapters.push_back({a.value("Name", ""), a.value("Switch", "")});
    return adapters;
  }

  void Disconnect(const VirtualMachine& vm, const std::string& adapterName) override {
    auto [folder, json] = Find(vm.id);
    // Every adapter whose Name matches gets an empty Switch, which this layout treats as
    // disconnected.
    for (auto& a : json["Adapters"])
      if (a.value("Name", "") == adapterName) a["Switch"] = "";
    WriteJson(folder / kConfigName, json);
  }

 private:
  // Entries that are links, that are not directories, or that hold no regular vm.json are skipped.
  // A host folder that cannot be opened throws path-not-found after the loop.
  std::vector<std::pair<fs::path, Json>> Machines() {
    std::vector<std::pair<fs::path, Json>> machines;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(host_, error)) {
      if (entry.is_symlink() || !entry.is_directory()) continue;
      if (!fs::is_regular_file(entry.path() / kConfigName)) continue;
      machines.emplace_back(entry.path(), ReadJson(entry.path() / kConfigName));
    }
    if (error) ThrowSystemError(winerr::kPathNotFound, host_.string());
    return machines;
  }

  std::pair<fs::path, Json> Find(const std::string& id) {
    for (auto& machine : Machines())
      if (EqualsIgnoreCase(machine.second.value("Id", ""), id)) return machine;
    throw ZevaError("Hyper-V \"" + id + "\" kimlikli bir sanal makine bulamadı.");
  }

  static VirtualMachine ToVm(const fs::path& folder, const Json& json) {
    return {json.value("Name", folder.filename().string()), Lower(json.value("Id", "")),
            json.value("State", "Off"), json.value("Version", "9.0")};
  }

  fs::path host_;
};

}  // namespace

std::unique_ptr<Hypervisor> OpenFolderHypervisor(const std::string& hostFolder) {
  return std::make_unique<FolderHypervisor>(hostFolder);
}

}  // namespace zeva::platform::linux_impl
