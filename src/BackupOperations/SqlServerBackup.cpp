/*
 * Takes a full SQL Server backup of one database to a .bak file and then has the server check that
 * file. Inputs are checked first, names and paths are quoted by doubling their closing character,
 * and the two statements are built once and run in order on one connection to master. The log line
 * is written only when both statements have returned.
 */
#include "BackupOperations/BackupOperations.h"
#include "Common/Error.h"
#include "Common/Text.h"
#include "Models/Log.h"
#include "Platform/Platform.h"

namespace zeva::BackupOperations {
namespace {

constexpr int kConnectTimeoutSeconds = 15;

// Rooted: a leading backslash or slash, or a drive letter and a colon.
bool IsRooted(const std::string& path) {
  // A path of one character skips the drive test because d is then '\0', so path[1] is never read.
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  const char d = path.size() >= 2 ? path[0] : '\0';
  return ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && path[1] == ':';
}

bool EndsWithBak(const std::string& path) {
  // Letter case is ignored: "X:\db.BAK" passes.
  return path.size() >= 4 && EqualsIgnoreCase(std::string_view(path).substr(path.size() - 4), ".bak");
}

}  // namespace

// Doubles every "]" inside the name, so "a]b" gives "[a]]b]" and the name cannot close the
// brackets early.
std::string QuoteSqlIdentifier(const std::string& name) {
  return "[" + ReplaceAll(name, "]", "]]") + "]";
}

// Doubles every single quote, so "C:\O'Ne.bak" gives N'C:\O''Ne.bak'; the N prefix makes the
// literal Unicode.
std::string QuoteSqlUnicodeLiteral(const std::string& text) {
  return "N'" + ReplaceAll(text, "'", "''") + "'";
}

std::vector<std::string> SqlServerBackupStatements(const std::string& database,
                                                   const std::string& destination) {
  const std::string name = QuoteSqlIdentifier(database);
  const std::string file = QuoteSqlUnicodeLiteral(destination);
  // The backup takes COPY_ONLY, INIT and CHECKSUM, and the verify statement reads the same file
  // the backup wrote.
  return {"BACKUP DATABASE " + name + " TO DISK = " + file +
              " WITH COPY_ONLY, INIT, CHECKSUM, STATS=10",
          "RESTORE VERIFYONLY FROM DISK = " + file + " WITH CHECKSUM"};
}

void SqlServerBackup(const std::string& server, const std::string& database,
                     const std::string& destination) {
  if (IsBlank(server) || IsBlank(database) || IsBlank(destination))
    throw ZevaError("SQL Server, veritabanı ve sunucu tarafından erişilebilir mutlak .bak yolu gerekiyor.");
  if (!IsRooted(destination) || !EndsWithBak(destination))
    throw ZevaError("SQL Server için mutlak .bak dosyası kullanın.");

  const std::vector<std::string> statements = SqlServerBackupStatements(database, destination);
  {
    // The connection lives only in this block, so it is gone before the log line; a statement that
    // throws stops the rest and skips the log.
    std::unique_ptr<platform::SqlServerConnection> connection =
        platform::Env::Current().SqlServer().Connect(server, "master", kConnectTimeoutSeconds);
    for (const std::string& statement : statements) connection->Execute(statement);
  }
  Log::Write("system", "SQL BACKUP + VERIFYONLY tamamlandı: " + database + " @ " + server);
}

}  // namespace zeva::BackupOperations
