#pragma once

// jobs.xml and status.xml: the bytes are put where the store reads them and
// loaded as the product loads them. What loads must save and load back to
// the same list (compared in the saved form, which names every field).

#include <string>

#include "Common/Error.h"
#include "FuzzSupport.h"

namespace zeva::fuzz {

template <typename Load, typename Save, typename Format>
void CheckStoreRoundTrip(const std::string& path, const std::string& bytes, Load load, Save save,
                         Format format) {
  Env().files.PutFile(path, bytes);
  decltype(load()) loaded;
  try {
    loaded = load();
  } catch (const ZevaError&) {
    return;  // refused as a whole: what the reader must do with bad bytes
  }
  const std::string saved = format(loaded);
  try {
    save(loaded);
    Check(format(load()) == saved, "the store changes when saved and loaded", saved);
  } catch (const ZevaError& e) {
    Fail("a saved store does not load", std::string(e.what()) + "\n" + saved);
  }
}

}  // namespace zeva::fuzz
