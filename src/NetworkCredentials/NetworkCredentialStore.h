#pragma once

// One share account per job, kept sealed with machine scope in
// Secrets\<job id>.bin under the data folder, outside jobs.xml and every log.
//
// Sealed plain bytes: the user name's UTF-8 byte count as an unsigned integer
// in 7-bit groups (least significant first, top bit set when another byte
// follows), the trimmed user name, then the password's byte count and bytes
// in the same form. No marker precedes them; bytes after them are ignored.
//
// Every operation first refuses a job id that is not 32 hexadecimal digits
// ("Geçersiz görev kimliği."), so an id never steers the file name out of the
// folder. No user name or password ever reaches a message. The store takes
// no lock: a save replaces the file in one step, so a reader sees the old or
// the new account, never half of one.

#include <string>

#include "NetworkCredentials/ShareCredentials.h"

namespace zeva::NetworkCredentialStore {

bool Exists(const std::string& jobId);

// Stores or replaces the job's account. A blank user name or an empty
// password fails with "Ağ kullanıcı adı ve şifresi boş olamaz."; a password
// of blanks only is kept. The Secrets folder gets its administrators-only
// access list on every save. A failed save leaves the previous file as it was.
void Save(const std::string& jobId, const std::string& userName, const std::string& password);

// "Ağ kimlik bilgileri bulunamadı. ..." without a file; the sealer's error
// for a file that does not open here; "Dosyanın sonuna ulaşıldı." for
// truncated data; "Ağ kimlik bilgileri geçersiz." for a blank user name or an
// empty password.
ShareCredentials Read(const std::string& jobId);

// Deletes the job's file; nothing to do when there is none.
void Remove(const std::string& jobId);

// Secrets\<id>.bin, after the id check.
std::string FilePath(const std::string& jobId);

}  // namespace zeva::NetworkCredentialStore
