#pragma once

#include "installer/WizardFlow.h"

namespace zeva::setup {

// The real build and install steps, run in the wizard's process.
class MaintenanceSteps : public WizardSteps {
 public:
  void Build(const std::string& projectRoot, maintenance::StepOutput& out) override;
  void Install(const std::string& projectRoot, const maintenance::Authorization& auth,
               maintenance::StepOutput& out) override;
  std::string ProgramFolder() override;
};

}  // namespace zeva::setup
