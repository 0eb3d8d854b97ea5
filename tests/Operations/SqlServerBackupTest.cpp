// The SQL Server backup on the fake platform: the statements built from
// hostile names and paths, the refusals before any connection, the order of
// the work and the log line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BackupOperations/BackupOperations.h"
#include "Engine/ErrorText.h"
#include "Operations/OperationsFixture.h"

namespace zeva {
namespace {

using test::ErrorText;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The text for a blank server, database or path. The cases show that a value of only spaces or a
// tab counts as blank.
constexpr const char* kMissing =
    "SQL Server, veritabanı ve sunucu tarafından erişilebilir mutlak .bak yolu gerekiyor.";
// The text for a path that is not rooted or does not end in .bak.
constexpr const char* kNotABakPath = "SQL Server için mutlak .bak dosyası kullanın.";

class SqlServerBackupTest : public test::OperationsFixture {};

// The database name goes in brackets with each ] doubled, and the path goes in N'…' with each '
// doubled. The WITH options are fixed. For example, "a]]b" becomes [a]]]]b] and O'Brien's becomes
// O''Brien''s, so any injected text stays inside the identifier or the literal. The verify
// statement reuses the same quoted path.
TEST(SqlServerStatements, QuoteTheNameAndThePathAndNothingElseComesIn) {
  struct Case {
    std::string database, path;
    std::string backup, verify;
  };
  const Case cases[] = {
      {"Muhasebe", R"(D:\Yedek\muhasebe.bak)",
       R"(BACKUP DATABASE [Muhasebe] TO DISK = N'D:\Yedek\muhasebe.bak' WITH COPY_ONLY, INIT, CHECKSUM, STATS=10)",
       R"(RESTORE VERIFYONLY FROM DISK = N'D:\Yedek\muhasebe.bak' WITH CHECKSUM)"},
      {"Satış]; DROP DATABASE [Muhasebe", R"(D:\Yedek\O'Brien's.BAK)",
       R"(BACKUP DATABASE [Satış]]; DROP DATABASE [Muhasebe] TO DISK = N'D:\Yedek\O''Brien''s.BAK' WITH COPY_ONLY, INIT, CHECKSUM, STATS=10)",
       R"(RESTORE VERIFYONLY FROM DISK = N'D:\Yedek\O''Brien''s.BAK' WITH CHECKSUM)"},
      {"a]]b", R"(\\nas\sql\x'; EXEC xp_cmdshell 'dir'--.bak)",
       R"(BACKUP DATABASE [a]]]]b] TO DISK = N'\\nas\sql\x''; EXEC xp_cmdshell ''dir''--.bak' WITH COPY_ONLY, INIT, CHECKSUM, STATS=10)",
       R"(RESTORE VERIFYONLY FROM DISK = N'\\nas\sql\x''; EXEC xp_cmdshell ''dir''--.bak' WITH CHECKSUM)"},
  };
  // Exactly two statements are expected, with the backup first and the verify second.
  for (const Case& c : cases)
    EXPECT_THAT(BackupOperations::SqlServerBackupStatements(c.database, c.path),
                ElementsAre(c.backup, c.verify))
        << c.database;
}

// The backup opens one connection to master with a 15-second connect timeout and runs both
// statements in order. It closes the connection, then logs a success line under the system tag
// that names the database and the server unquoted.
TEST_F(SqlServerBackupTest, BacksUpThenVerifiesOnOneConnectionAndLogs) {
  BackupOperations::SqlServerBackup("SQL01\\MUHASEBE", "Satış]2026", R"(E:\SQL\O'Brien.Bak)");

  const auto sessions = env.sqlServer.Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].dataSource, "SQL01\\MUHASEBE");
  EXPECT_EQ(sessions[0].catalog, "master");
  EXPECT_EQ(sessions[0].connectTimeoutSeconds, 15);
  EXPECT_TRUE(sessions[0].closed);
  EXPECT_EQ(sessions[0].statements,
            BackupOperations::SqlServerBackupStatements("Satış]2026", R"(E:\SQL\O'Brien.Bak)"));
  EXPECT_THAT(sessions[0].statements[0], HasSubstr("[Satış]]2026]"));
  EXPECT_THAT(LogText(),
              HasSubstr("[system] SQL BACKUP + VERIFYONLY tamamlandı: Satış]2026 @ SQL01\\MUHASEBE"));
}

// Every refusal happens before any connection is made. The rejected paths are relative ones, ones
// with a different final extension or none, and "1:\x.bak", whose leading digit is not a drive
// letter. The accepted paths are a drive root, a drive letter and colon without a backslash, a UNC
// path and a POSIX absolute path, with the extension in any case.
TEST_F(SqlServerBackupTest, RefusesBadArgumentsBeforeAnyConnection) {
  struct Case {
    std::string server, database, path;
    const char* error;
  };
  const Case cases[] = {
      {"", "db", R"(C:\x.bak)", kMissing},
      {"sql", " ", R"(C:\x.bak)", kMissing},
      {"sql", "db", "\t", kMissing},
      {"sql", "db", "x.bak", kNotABakPath},
      {"sql", "db", R"(Yedek\x.bak)", kNotABakPath},
      {"sql", "db", R"(C:\x.bak.txt)", kNotABakPath},
      {"sql", "db", R"(C:\x)", kNotABakPath},
      {"sql", "db", "1:\\x.bak", kNotABakPath},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorText([&] { BackupOperations::SqlServerBackup(c.server, c.database, c.path); }),
              c.error)
        << c.path;
  // Not one of the refused calls left a session behind.
  EXPECT_TRUE(env.sqlServer.Sessions().empty());

  // Rooted in each accepted way, the extension in any case.
  for (const char* path : {R"(C:\x.BAK)", "c:x.bak", R"(\\nas\sql\x.Bak)", "/var/opt/x.bak"})
    EXPECT_EQ(ErrorText([&] { BackupOperations::SqlServerBackup("sql", "db", path); }), "") << path;
  // There is one session per accepted path, because the fake server lets each of them succeed.
  EXPECT_EQ(env.sqlServer.Sessions().size(), 4u);
}

// The fault messages come back as the error text word for word.
TEST_F(SqlServerBackupTest, FailuresCarryTheServersTextAndLogNothing) {
  env.sqlServer.FailConnect("SQL Server bağlantısı kurulamadı (sql): Connection refused");
  EXPECT_EQ(ErrorText([&] { BackupOperations::SqlServerBackup("sql", "db", R"(C:\x.bak)"); }),
            "SQL Server bağlantısı kurulamadı (sql): Connection refused");

  // The backup ran, the verification failed: the file stays as the server left it.
  env.sqlServer.FailStatement(1, "SQL Server komutu başarısız oldu: The media set is damaged.");
  EXPECT_EQ(ErrorText([&] { BackupOperations::SqlServerBackup("sql", "db", R"(C:\x.bak)"); }),
            "SQL Server komutu başarısız oldu: The media set is damaged.");
  // The refused connect left no session, so only the second call's session is listed.
  const auto sessions = env.sqlServer.Sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].statements.size(), 1u);
  EXPECT_TRUE(sessions[0].closed);
  // Neither failure wrote the success line.
  EXPECT_THAT(LogText(), Not(HasSubstr("SQL BACKUP")));
}

}  // namespace
}  // namespace zeva
