/*
 * Holds a test-installed host in a plain, non-atomic pointer; each scope restores the pointer it
 * replaced, and Current falls back to the default host.
 */
#include "Platform/MaintenanceHost.h"

namespace zeva::platform {
namespace {

MaintenanceHost* installed = nullptr;

}  // namespace

MaintenanceHost& CurrentMaintenanceHost() {
  return installed != nullptr ? *installed : DefaultMaintenanceHost();
}

MaintenanceHostScope::MaintenanceHostScope(MaintenanceHost& host) : previous_(installed) {
  installed = &host;
}

MaintenanceHostScope::~MaintenanceHostScope() { installed = previous_; }

}  // namespace zeva::platform
