// ZevaHyperV: the Hyper-V worker. See HyperVWorker.h.

#include "Common/Error.h"
#include "HyperVBackup/HyperVWorker.h"
#include "Platform/Hypervisor.h"

int main(int argc, char** argv) {
  using namespace zeva::hyperv;
  Output& out = StandardOutput();
  WorkerArguments args;
  try {
    args = ParseWorkerArguments(argc, argv);
  } catch (const std::exception& e) {
    out.Error(e.what());  // refused before the actions run, as a parameter binding refuses
    return 1;
  }
  std::unique_ptr<zeva::platform::Hypervisor> hypervisor;
  try {
    hypervisor = zeva::platform::OpenHypervisor();
  } catch (const std::exception& e) {
    Audit(std::string("HYPER-V HATA: ") + e.what(), out);
    out.Error(std::string("HYPER-V HATA: ") + e.what());
    return 1;
  }
  return RunWorker(args, *hypervisor, out);
}
