#pragma once

// jobs.xml and status.xml: whole-file load, crash-safe save.
//
// jobs.xml:   <BackupJobs><Job><Id>..</Id><Name>..</Name>...</Job>...</BackupJobs>
//             one element per field in BackupJob order; an absent text has no element.
// status.xml: <BackupStatuses><Status><JobId/><LastAttemptUtc/><LastSuccessUtc/>
//             <Result/><Copied/><Skipped/><Errors/></Status>...</BackupStatuses>
// Reading: any element order, unknown elements and attributes ignored, missing
// elements keep their defaults, flags also 1/0, white space around numbers and
// flags ignored, a time without zone is UTC. Any value that does not parse, or
// a document that is not well-formed, fails the whole load.
//
// Thread safety: the four operations are serialised by one process-wide lock.
// Failures are ZevaError carrying the system's or the parser's message.

#include <cstddef>
#include <string>

#include "Common/Error.h"
#include "Models/Models.h"

namespace zeva::Storage {

JobList LoadJobs();       // empty list when jobs.xml does not exist
void SaveJobs(const JobList& jobs);
StatusList LoadStatuses();  // empty list when status.xml does not exist
void SaveStatuses(const StatusList& statuses);

// The document forms, for the stores and their tests.
std::string FormatJobs(const JobList& jobs);
JobList ParseJobs(const std::string& xml);
std::string FormatStatuses(const StatusList& statuses);
StatusList ParseStatuses(const std::string& xml);

// Shared value forms (also used by the tray snapshot).
std::string FormatFlag(bool v);
bool ParseFlag(const std::string& text);      // throws ZevaError
int32_t ParseInteger(const std::string& text);  // throws ZevaError
Ticks ParseTime(const std::string& text);     // throws ZevaError

// For the other XML files of the data folder, read by the same rules: fails
// like the stores' readers ("<file> okunamadı: XML belgesi bozuk (satır L,
// sütun C): ...") when `xml` is not well-formed XML with one root element.
void RequireWellFormed(const char* file, const std::string& xml);
// "satır L, sütun C" of a byte offset into `xml`; empty for a negative offset.
std::string XmlPosition(const std::string& xml, ptrdiff_t offset);

// Writes `content` as the new `path`: a create-new temp file path + "." + GUID
// + ".tmp", flushed, then swapped in with Replace (keeping the old content as
// `backup` unless that is empty) or renamed when `path` does not exist; the
// temp file never survives. Readers see the old file or the new one, never half.
void ReplaceContent(const std::string& path, const std::string& content,
                    const std::string& backup);

}  // namespace zeva::Storage
