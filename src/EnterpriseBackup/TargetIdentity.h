#pragma once

// The binding of a job to its target folder: a marker in the target,
// ".zeva-target-<job id>.id", and a record in the data folder,
// TargetIdentities\<job id>.txt, both holding one random GUID (32 lowercase
// hex digits, UTF-8, no byte-order mark, no line end). A run goes on only
// while the two agree; the product never re-creates or resets a record.

#include <string>

#include "Models/Models.h"

namespace zeva::EnterpriseBackup {

inline constexpr const char* kIdentityChangedMessage =
    "HEDEF KİMLİK UYARISI: NAS/hedef değişmiş olabilir. İşlem durduruldu. Görevi inceleyip "
    "kimlik kaydını kontrollü sıfırlayın.";
inline constexpr const char* kForeignIdentityMessage =
    "Bu hedefte aynı göreve ait bilinmeyen kimlik bulundu; işlem durduruldu.";

std::string IdentityMarkerPath(const BackupJob& job);  // extended form
std::string IdentityRecordPath(const BackupJob& job);

// Creates the target folder (also when no identity is required), then binds
// a new target or checks a bound one. Fails with the two messages above, or
// with the platform's error.
void CheckTargetIdentity(const BackupJob& job);

}  // namespace zeva::EnterpriseBackup
