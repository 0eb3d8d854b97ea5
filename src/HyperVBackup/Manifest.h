#pragma once

// The inventory of an export and its manifest "zeva-manifest.json", and the
// full-hash verification of a stored backup against it.

#include <cstdint>
#include <string>
#include <vector>

#include "HyperVBackup/Output.h"

namespace zeva::hyperv {

constexpr const char* kManifestName = "zeva-manifest.json";
constexpr const char* kManifestFormat = "ZevaHyperVExportV1";

struct InventoryEntry {
  std::string path;  // relative, with backslashes
  int64_t bytes = 0;
  std::string sha256;  // lowercase hexadecimal
};

struct ManifestHead {
  std::string vmName, vmId, sourceHost;
  int64_t exportUtc = 0;
};

// Every file below `folder` except the manifest at its top, in walk order;
// links are not followed and not listed.
std::vector<InventoryEntry> FileInventory(const std::string& folder);
// Every file path below `folder`, relative, links left out.
std::vector<std::string> FilesBelow(const std::string& folder);
// The manifest's JSON text, UTF-8 with a byte-order mark.
std::string ManifestText(const ManifestHead& head, const std::vector<InventoryEntry>& files);
// Verify-Inventory with full hashing: the first failure ends it (ZevaError
// with its message); progress lines every 100 entries and the success line.
void VerifyInventory(const std::string& folder, Output& out);

struct ManifestSummary {
  std::string format, status, vmId;
};
// Reads Format, Status and VMId; ZevaError when the file cannot be read or parsed.
ManifestSummary ReadManifestSummary(const std::string& file);

}  // namespace zeva::hyperv
