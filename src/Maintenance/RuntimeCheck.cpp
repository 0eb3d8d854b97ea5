/*
 * Maps each missing shared library that MaintenanceHost reports to the Debian 12 package that
 * ships it, and turns the missing set into one error. RequireRuntime gathers the libraries for all
 * programs, drops repeats, looks up packages through DebianPackageOf and throws a single ZevaError
 * naming both lists. When nothing is missing it returns quietly.
 */
#include "Maintenance/RuntimeCheck.h"

#include <algorithm>

#include "Common/Error.h"

namespace zeva::maintenance {
namespace {

struct LibraryPackage {
  const char* prefix;  // the library's name up to ".so"
  const char* package;
};

// The libraries the product's programs link, by the Debian 12 package that
// ships them.
constexpr LibraryPackage kPackages[] = {
    {"libQt6Widgets", "libqt6widgets6"},  {"libQt6Gui", "libqt6gui6"},
    {"libQt6Core", "libqt6core6"},        {"libQt6DBus", "libqt6dbus6"},
    {"libssl", "libssl3"},                {"libcrypto", "libssl3"},
    {"libicuuc", "libicu72"},             {"libicudata", "libicu72"},
    {"libpugixml", "libpugixml1v5"},      {"libacl", "libacl1"},
    {"libvirt", "libvirt0"},              {"libsmbclient", "libsmbclient"},
    {"libcurl", "libcurl4"},              {"libsybdb", "freetds-bin"},
    {"libstdc++", "libstdc++6"},          {"libgcc_s", "libgcc-s1"},
    {"libGL", "libgl1"},                  {"libEGL", "libegl1"},
    {"libxkbcommon", "libxkbcommon0"},    {"libfontconfig", "libfontconfig1"},
    {"libfreetype", "libfreetype6"},      {"libglib-2.0", "libglib2.0-0"},
};

}  // namespace

std::string DebianPackageOf(const std::string& library) {
  // The stem is everything before the first ".so", so "libQt6Widgets.so.6" gives "libQt6Widgets";
  // for a name without ".so", find returns npos and the whole name is compared.
  const std::string stem = library.substr(0, library.find(".so"));
  for (const LibraryPackage& entry : kPackages) {
    // Only an exact match counts, so "libQt6WidgetsX" or an unlisted library yields an empty
    // package.
    if (stem == entry.prefix) return entry.package;
  }
  return std::string();
}

void RequireRuntime(platform::MaintenanceHost& host, const std::vector<std::string>& programs) {
  std::vector<std::string> missing, packages;
  for (const std::string& program : programs) {
    for (const std::string& library : host.MissingLibraries(program)) {
      // A library that several programs need is reported once.
      if (std::find(missing.begin(), missing.end(), library) != missing.end()) continue;
      missing.push_back(library);
      std::string package = DebianPackageOf(library);
      // Packages are deduplicated too: libssl and libcrypto both map to libssl3, which is listed
      // once, and unmapped libraries add no package.
      if (!package.empty() && std::find(packages.begin(), packages.end(), package) == packages.end())
        packages.push_back(package);
    }
  }
  if (missing.empty()) return;
  auto joined = [](const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
  };
  std::string message = "Programların çalışma ortamı eksik; bulunamayan kütüphaneler: " + joined(missing) + ".";
  // When no known package was found, the message points to apt-file instead of apt-get.
  if (!packages.empty()) message += " Kurulacak Debian 12 paketleri: " + joined(packages) + " (apt-get install).";
  else message += " Bu kütüphaneleri sağlayan paketleri kurun (apt-file search ile bulunabilir).";
  throw ZevaError(message);
}

}  // namespace zeva::maintenance
