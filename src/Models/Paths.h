#pragma once

#include <string>

namespace zeva::Paths {

// The data folder "ZevaBilgisayarYedekleme" in the machine's common
// application-data folder, and the places below it. Computed on each call
// from the current platform, so tests can point it at a temp folder.
std::string Root();
std::string Jobs();       // Root\jobs.xml
std::string Statuses();   // Root\status.xml
std::string LogDir();     // Root\Logs
std::string Requests();   // Root\Requests
std::string Progress();   // Root\Progress
std::string Reports();    // Root\Reports
std::string TargetIdentities();
std::string Secrets();
std::string RestoreTest();
std::string AlertSettings();  // Root\alert-settings.xml

// Creates Root, Logs and Requests when missing; existing folders stay as they
// are. A new Root is open to administrators only from its first moment.
void Ensure();

// `folder` + "\" + `name`, without doubling a separator.
std::string Join(const std::string& folder, const std::string& name);

}  // namespace zeva::Paths
