#pragma once

// The failure-mail settings, "alert-settings.xml" directly in the data
// folder, placed and edited by an administrator; read fresh at every use.
//
//   <?xml version="1.0"?>
//   <AlertSettings xmlns:xsi="..." xmlns:xsd="...">
//     <Enabled>false</Enabled> <Host>..</Host> <Port>587</Port>
//     <UseTls>true</UseTls> <Username>..</Username> <From>..</From>
//     <To>a@x; b@x</To> <PasswordProtected>Base64 of the sealed UTF-8 bytes</PasswordProtected>
//   </AlertSettings>
//
// Reading: any element order, other elements and attributes ignored, a
// missing element keeps the default, an empty one gives an empty text; flags
// "true"/"false"/"1"/"0"; a document that is not well-formed or a value of
// the wrong form fails with the reader's text. Writing: the order above, a
// text without a value left out, indented by two spaces, UTF-8 without
// byte-order mark.

#include <cstdint>
#include <string>

#include "Models/Models.h"

namespace zeva {

struct AlertSettings {
  bool Enabled = false;
  OptText Host;
  int32_t Port = 587;
  bool UseTls = true;
  OptText Username;  // empty or blank: no authentication
  OptText From;
  OptText To;  // addresses separated by ";" or ","
  // The SMTP password sealed in machine scope without entropy, in Base64;
  // empty when none is stored.
  OptText PasswordProtected;
};

namespace AlertSettingsFile {

std::string Format(const AlertSettings& settings);
AlertSettings Parse(const std::string& xml);

}  // namespace AlertSettingsFile
}  // namespace zeva
