/*
 * Runs one Hyper-V action per process. RunWorker decodes the Base64 values from
 * ParseWorkerArguments, requires an elevated session, optionally connects a network share for the
 * action's lifetime, and dispatches to List, NewBackup, VerifyInventory or RestoreBackup. A backup
 * exports the VM into a local staging folder and writes a manifest of sizes and SHA-256 hashes. It
 * then copies the export to the target under an incomplete name, verifies it and renames it into
 * place. A restore verifies the stored backup, copies it to local staging, verifies it again and
 * imports a new VM copy that stays off with its adapters disconnected. Start, success and error
 * steps append to a daily audit log.
 */
#include "HyperVBackup/HyperVWorker.h"

#include <algorithm>

#include "Common/Error.h"
#include "Common/FileOps.h"
#include "Common/Text.h"
#include "HyperVBackup/HyperVPaths.h"
#include "HyperVBackup/HyperVText.h"
#include "HyperVBackup/Manifest.h"
#include "NetworkCredentials/NetworkShareSession.h"
#include "NetworkCredentials/ShareCredentials.h"
#include "Platform/HypervisorHost.h"
#include "Platform/Platform.h"

namespace zeva::hyperv {
namespace {

using platform::Env;
using platform::Hypervisor;
using platform::VirtualMachine;

std::string DataFolder() { return Join(Env::Current().Dirs().CommonAppData(), "ZevaBilgisayarYedekleme"); }

Ticks Now() { return Env::Current().Time().UtcNow(); }

void CheckHost() {
  if (!platform::host::IsAdministrator())
    throw ZevaError("Hyper-V modülü yükseltilmiş Yönetici oturumunda çalışmalı.");
}

void List(Hypervisor& hypervisor, Output& out) {
  auto vms = hypervisor.List();
  // Names are compared in invariant upper case, and the stable sort keeps names that differ only
  // in case in the order the hypervisor listed them.
  std::stable_sort(vms.begin(), vms.end(), [](const VirtualMachine& a, const VirtualMachine& b) {
    return UpperInvariant(a.name) < UpperInvariant(b.name);
  });
  // Each line has the form "name | state | id | version".
  for (const auto& vm : vms) out.Line(vm.name + " | " + vm.state + " | " + vm.id + " | " + vm.version);
}

std::vector<std::string> ConfigurationFiles(const std::string& folder) {
  std::vector<std::string> found;
  // FilesBelow yields paths relative to folder, so each one is joined back into a full path both
  // for the test and for the result.
  for (const auto& rel : FilesBelow(folder))
    if (IsConfigurationFile(Join(folder, rel))) found.push_back(Join(folder, rel));
  return found;
}

// Connects the target's share root with an account read from standard input
// (two Base64 lines: user, password) and undoes it at the end.
class InputShareSession {
 public:
  // When disabled, nothing is read from standard input, and since root_ stays empty the destructor
  // disconnects nothing.
  InputShareSession(bool enabled, const std::string& target) {
    if (!enabled) return;
    auto root = NetworkShareSession::ShareRoot(target);
    // A target without a share root is refused before any account lines are read.
    if (!root) throw ZevaError("QNAP kimlik bilgisi yalnızca UNC paylaşımıyla kullanılabilir: \\\\sunucu\\paylasim");
    std::string userLine, passwordLine;
    if (!platform::host::ReadInputLine(userLine) || !platform::host::ReadInputLine(passwordLine))
      throw ZevaError("NAS kullanıcı bilgileri alınamadı.");
    ShareCredentials account(DecodeArgument(userLine), DecodeArgument(passwordLine));
    // The raw password line is wiped as soon as it has been decoded.
    WipeSecret(passwordLine);
    Env::Current().Shares().Connect(*root, account.UserName, account.Password);
    // root_ is set only after Connect returns, so the destructor never disconnects a share whose
    // connection threw.
    root_ = *root;
  }
  ~InputShareSession() {
    if (!root_.empty()) Env::Current().Shares().Disconnect(root_);
  }

 private:
  std::string root_;
};

}  // namespace

std::string AuditFolder() { return Join(DataFolder(), "HyperVLogs"); }
std::string LockFolder() { return Join(DataFolder(), "HyperVLocks"); }

void Audit(const std::string& message, Output& out) {
  try {
    auto& files = Env::Current().Files();
    Ticks local = Env::Current().Zone().ToLocal(Now());
    std::string folder = AuditFolder();
    files.CreateDirectories(folder);
    std::string file = Join(folder, FormatDate(local) + ".log");
    std::string line = FormatDateTime(local) + " | " + message + "\r\n";
    // A day's new file starts with a UTF-8 byte-order mark, while an existing file only gets the
    // line appended; every line ends in CRLF.
    if (!files.Exists(file)) line = "\xEF\xBB\xBF" + line;
    files.AppendExclusive(file, line);
  } catch (const std::exception& e) {
    out.Error(std::string("Hyper-V audit kaydı yazılamadı: ") + e.what());
  }
}

WorkerArguments ParseWorkerArguments(int argc, const char* const* argv) {
  WorkerArguments args;
  // Maps each lowercase parameter name to the field that receives the next argument.
  std::map<std::string, std::string*> values = {{"-action", &args.action},  {"-vmb64", &args.vm},
                                                {"-targetb64", &args.target}, {"-stageb64", &args.stage},
                                                {"-backupb64", &args.backup}, {"-restoreb64", &args.restore}};
  for (int i = 1; i < argc; ++i) {
    // Names are matched in lowercase, so "-VMB64" equals "-vmb64". A repeated name overwrites the
    // earlier value.
    std::string name = Lowercase(argv[i]);
    if (name == "-sharecredentialinput") {
      args.shareCredentialInput = true;
      continue;
    }
    auto it = values.find(name);
    if (it == values.end())
      throw ZevaError("Parametre adıyla eşleşen bir parametre bulunamadı: " + std::string(argv[i]));
    // A name given as the last argument has no value and is refused. The value itself is taken
    // verbatim, even when it starts with a dash.
    if (i + 1 >= argc) throw ZevaError("Parametre için bir bağımsız değişken eksik: " + std::string(argv[i]));
    *it->second = argv[++i];
  }
  static const char* actions[] = {"List", "Backup", "Verify", "Restore"};
  bool known = false;
  // The action is set to its canonical spelling, so "backup" becomes "Backup", because RunWorker
  // compares it exactly. A missing action stays empty, matches nothing and is refused.
  for (const char* a : actions)
    if (EqualsIgnoreCase(args.action, a)) {
      args.action = a;
      known = true;
    }
  if (!known)
    throw ZevaError("'Action' parametresindeki bağımsız değişken doğrulanamıyor: \"" + args.action +
                    "\" değeri List, Backup, Verify, Restore kümesine ait değil.");
  return args;
}

std::string NewBackup(Hypervisor& hypervisor, const std::string& vmName, const std::string& targetValue,
                      const std::string& stageValue, Output& out, const TreeCopyOptions& copyOptions) {
  auto& files = Env::Current().Files();
  if (IsBlank(vmName)) throw ZevaError("VM adı gerekli.");
  // All paths are checked before the VM lookup: staging must be on a local drive, and the target
  // and staging may not be equal or nested.
  std::string target = NeedPath(targetValue, "Yedekleme hedefi");
  std::string stage = NeedPath(stageValue, "Geçici dışa aktarma alanı");
  RequireLocalDrive(stage, "Geçici dışa aktarma alanı");
  GuardUnrelated(target, stage);

  auto found = hypervisor.FindByName(vmName);
  // Both no match and several VMs with the same name fail, so the backup never picks one by
  // guessing.
  if (found.size() != 1) throw ZevaError("Tek sanal makine seçilmeli.");
  VirtualMachine vm = found.front();

  files.CreateDirectories(LockFolder());
  // The lock file is named by the VM id's digits, so two backups of the same VM meet at the same
  // file whatever name was given. The handle is kept in a local until the function ends.
  auto lock = platform::host::TryLockFile(Join(LockFolder(), "vm_" + GuidDigits(vm.id) + ".lock"));
  if (!lock) throw ZevaError("Bu sanal makine için başka bir yedekleme zaten çalışıyor.");

  files.CreateDirectories(stage);
  files.CreateDirectories(target);
  // The id is a compact UTC stamp, then the 32 id digits, then 8 characters of a new GUID, so two
  // runs in the same second still get different folders.
  std::string id = CompactUtc(Now()) + "_" + GuidDigits(vm.id) + "_" + NewGuid().substr(0, 8);
  std::string exportFolder = Join(stage, "export_" + id);
  // The copy lands under a dot-prefixed incomplete name, and the published name appears only
  // through the rename after verification succeeds.
  std::string incomplete = Join(target, ".zeva_incomplete_" + id);
  std::string published = Join(target, "ZevaHyperV_" + id);
  if (files.Exists(published)) throw ZevaError("Yedek dizini zaten var.");

  files.CreateDirectories(exportFolder);
  Audit("YEDEKLEME BASLADI: VM=" + vm.name + " durum=" + vm.state, out);
  out.Line("DIŞA AKTARIM BAŞLADI: " + vm.name + " (" + vm.state + ")");
  // The backup stops here rather than export without data-consistent capture; the start line is
  // already in the audit log.
  if (!hypervisor.SupportsConsistentCapture())
    throw ZevaError(
        "Bu Hyper-V host sürümü veri tutarlı Export-VM seçeneğini desteklemiyor; sessizce crash-consistent "
        "yedek yapılmayacak.");
  hypervisor.Export(vm, exportFolder);

  // The inventory is taken before the manifest is created, and FileInventory also skips the
  // manifest by name.
  auto inventory = FileInventory(exportFolder);
  if (std::none_of(inventory.begin(), inventory.end(), [](const InventoryEntry& e) { return IsVirtualDisk(e.path); }))
    throw ZevaError("Export tamamlandı ama sanal disk bulunamadı.");
  ManifestHead head{vm.name, vm.id, platform::host::ComputerName(), Now()};
  auto manifest = files.CreateNew(Join(exportFolder, kManifestName));
  manifest->Write(ManifestText(head, inventory));
  manifest->Flush();
  manifest->Close();

  out.Line("QNAP/HEDEFE KOPYALANIYOR: " + published);
  Transfer(exportFolder, incomplete, out, copyOptions);
  // The copy at the target is hashed again in full against the manifest just written.
  VerifyInventory(incomplete, out);
  files.Rename(incomplete, published);
  out.Line("YEDEK BAŞARILI VE SHA256 DOĞRULANDI: " + published);
  Audit("YEDEK BASARILI: VM=" + vm.name + " klasor=" + published, out);
  // The staging export is deleted only here, after the rename has succeeded.
  FileOps::DeleteTree(exportFolder);
  return published;
}

void RestoreBackup(Hypervisor& hypervisor, const std::string& backupValue, const std::string& restoreValue,
                   const std::string& stageValue, Output& out, const TreeCopyOptions& copyOptions) {
  auto& files = Env::Current().Files();
  std::string backup = NeedPath(backupValue, "Yedek klasörü");
  std::string restoreRoot = NeedPath(restoreValue, "Geri yükleme diski");
  // Restore and staging must be on local drives; the backup may be on a share. All three folders
  // must be pairwise unrelated.
  std::string stage = NeedPath(stageValue, "Geçici alan");
  RequireLocalDrive(restoreRoot, "Geri yükleme");
  RequireLocalDrive(stage, "Geçici alan");
  GuardUnrelated(restoreRoot, stage);
  GuardUnrelated(backup, stage);
  GuardUnrelated(backup, restoreRoot);
  // A folder still carrying the incomplete prefix is refused even if its manifest would verify.
  if (StartsWithIgnoreCase(LeafName(backup), ".zeva_incomplete_")) throw ZevaError("Eksik yedek geri yüklenemez.");
  // The source is verified before anything is created at the restore or staging locations.
  VerifyInventory(backup, out);

  files.CreateDirectories(restoreRoot);
  files.CreateDirectories(stage);
  // One new GUID names both the staging folder and the restored folder.
  std::string g = NewGuid();
  std::string staging = Join(stage, "restore_" + g);
  std::string restored = Join(restoreRoot, "ZevaRestoredVM_" + g);
  if (files.Exists(restored)) throw ZevaError("Geri yükleme konumu kullanımda.");
  Audit("GERI YUKLEME BASLADI: kaynak=" + backup, out);
  out.Line("Doğrulanan yedek yerel geçici diske kopyalanıyor...");
  Transfer(backup, staging, out, copyOptions);
  // The staged copy is checked again, since Transfer only copies and compares no hashes.
  VerifyInventory(staging, out);
  auto configurations = ConfigurationFiles(staging);
  // Exactly one configuration file is required; zero or several stop the restore before any
  // import.
  if (configurations.size() != 1)
    throw ZevaError("Beklenen tek Hyper-V VM yapılandırma dosyası bulunamadı (bulunan: " +
                    std::to_string(configurations.size()) + ").");
  files.CreateDirectories(Join(restored, "VM"));
  files.CreateDirectories(Join(restored, "VHD"));
  out.Line("Mevcut sanal makinelerin üzerine yazmadan YENİ VM kimliğiyle içe aktarılıyor...");
  // The configuration and disk destinations are passed separately, both inside the new restored
  // folder.
  VirtualMachine vm = hypervisor.ImportCopy(configurations.front(), Join(restored, "VM"), Join(restored, "VHD"));
  // A VM in any state but "Off" is refused, and nothing in this code starts it.
  if (vm.state != "Off")
    throw ZevaError("İçe aktarılan VM beklenmedik biçimde açık. Güvenlik için hiçbir başlatma işlemi yapılmadı.");
  // Each adapter the hypervisor reports for the new VM is disconnected by its name.
  for (const auto& adapter : hypervisor.Adapters(vm)) hypervisor.Disconnect(vm, adapter.name);
  out.Line("KURTARMA KOPYASI OLUŞTURULDU: " + vm.name + " ID=" + vm.id);
  Audit("GERI YUKLEME BASARILI: VM=" + vm.name + " ID=" + vm.id, out);
  out.Line("VM KAPALI ve NIC BAĞLANTILARI KESİK. Başlatmadan önce Hyper-V Manager ile test edin.");
  out.Line("GERİ YÜKLEME KLASÖRÜ: " + restored);
  // The staging copy is not deleted on restore; its path is printed instead.
  out.Line("GEÇİCİ KOPYA: " + staging + " (manuel temizlik gerekir)");
}

int RunWorker(const WorkerArguments& encoded, Hypervisor& hypervisor, Output& out,
              const TreeCopyOptions& copyOptions) {
  try {
    WorkerArguments args = encoded;
    // Every VM and path value is decoded before any check, so a value that is not Base64 ends in
    // the catch with exit code 1.
    for (auto* value : {&args.vm, &args.target, &args.stage, &args.backup, &args.restore})
      *value = DecodeArgument(*value);
    CheckHost();
    // The share is taken from the target for Backup and from the backup value for every other
    // action. It is disconnected when the try block is left, also on error.
    InputShareSession session(args.shareCredentialInput, args.action == "Backup" ? args.target : args.backup);
    if (args.action == "List") {
      List(hypervisor, out);
    } else if (args.action == "Backup") {
      NewBackup(hypervisor, args.vm, args.target, args.stage, out, copyOptions);
    } else if (args.action == "Verify") {
      VerifyInventory(NeedPath(args.backup, "Yedek klasörü"), out);
    } else {
      RestoreBackup(hypervisor, args.backup, args.restore, args.stage, out, copyOptions);
    }
    return 0;
  } catch (const std::exception& e) {
    Audit(std::string("HYPER-V HATA: ") + e.what(), out);
    out.Error(std::string("HYPER-V HATA: ") + e.what());
    return 1;
  }
}

}  // namespace zeva::hyperv
