/*
 * Forwards each WizardSteps call to the maintenance function of the same name, with its arguments
 * unchanged; the class adds no behaviour of its own.
 */
#include "installer/MaintenanceSteps.h"

namespace zeva::setup {

void MaintenanceSteps::Build(const std::string& projectRoot, maintenance::StepOutput& out) {
  maintenance::Build(projectRoot, out);
}

void MaintenanceSteps::Install(const std::string& projectRoot,
                               const maintenance::Authorization& auth,
                               maintenance::StepOutput& out) {
  maintenance::Install(projectRoot, auth, out);
}

std::string MaintenanceSteps::ProgramFolder() { return maintenance::ProgramFolder(); }

}  // namespace zeva::setup
