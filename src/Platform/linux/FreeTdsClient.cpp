/*
 * Loads the FreeTDS db-lib once, on first use, and opens SQL Server connections that use the
 * integrated login. Connect takes a process-wide mutex and points g_said at a fresh Said
 * collector, so the library-wide error and message handlers record texts for that caller only. It
 * then hands both the lock and the collector to the returned connection, which keeps them until it
 * is destroyed, so only one connection exists at a time. Execute clears the collected texts, runs
 * a batch, drains every result and row, and throws with the collected texts on failure.
 */
#include "Platform/linux/FreeTdsClient.h"

#include <sybdb.h>
#include <sybfront.h>

#include <mutex>
#include <vector>

#include "Common/Error.h"
#include "Common/Text.h"
#include "Platform/linux/SharedLibrary.h"

namespace zeva::platform::linux_impl {
namespace {

// X-macro naming every db-lib function used; it both declares the members of SybdbFunctions and
// drives their lookup in LoadSybdb, so one name added here covers both.
#define ZEVA_SYBDB_FUNCTIONS(X) \
  X(dbinit)                     \
  X(dblogin)                    \
  X(dbloginfree)                \
  X(dbsetlname)                 \
  X(dbsetlbool)                 \
  X(dbsetlogintime)             \
  X(dbsettime)                  \
  X(tdsdbopen)                  \
  X(dbcmd)                      \
  X(dbsqlexec)                  \
  X(dbresults)                  \
  X(dbnextrow)                  \
  X(dbclose)                    \
  X(dberrhandle)                \
  X(dbmsghandle)

struct SybdbFunctions {
// Each member is typed from the sybdb.h declaration of the same name and stays null until
// LoadSybdb resolves it.
#define ZEVA_SYBDB_MEMBER(name) decltype(&::name) name = nullptr;
  ZEVA_SYBDB_FUNCTIONS(ZEVA_SYBDB_MEMBER)
#undef ZEVA_SYBDB_MEMBER
};

constexpr const char* kSybdbLibraryFile = "libsybdb.so.5";

[[noreturn]] void FailToLoad(const std::string& reason) {
  throw ZevaError(std::string("SQL Server istemci kitaplığı yüklenemedi (") + kSybdbLibraryFile +
                  "): " + reason);
}

// What SQL Server and the client said during one call.
struct Said {
  std::vector<std::string> server;  // messages of severity above 10
  std::vector<std::string> client;  // db-lib and operating-system texts
};
// The handlers receive no per-connection context, so they append through this pointer; while it is
// null, texts are dropped.
Said* g_said = nullptr;  // set while the connection lock is held

// Returns INT_CANCEL so the failing db-lib call gives up and reports FAIL to its caller instead of
// retrying.
int OnClientError(DBPROCESS*, int, int dberr, int oserr, char* dberrstr, char* oserrstr) {
  if (g_said != nullptr) {
    // "Check messages from the SQL Server": those messages say it better.
    if (dberr != SYBESMSG && dberrstr != nullptr) g_said->client.emplace_back(dberrstr);
    // An operating-system text is kept only when a real OS error number came with it.
    if (oserr != DBNOERR && oserr != 0 && oserrstr != nullptr) g_said->client.emplace_back(oserrstr);
  }
  return INT_CANCEL;
}

int OnServerMessage(DBPROCESS*, DBINT, int, int severity, char* text, char*, char*, int) {
  // Severity 10 and below are information (STATS progress, "Processed N pages").
  if (g_said != nullptr && severity > 10 && text != nullptr) g_said->server.emplace_back(text);
  return 0;
}

// Symbols are resolved in list order; after the first lookup error the rest are skipped, the
// library is closed again and the error is thrown.
SybdbFunctions LoadSybdb() {
  std::string error;
  void* library = OpenSharedLibrary(kSybdbLibraryFile, error);
  if (library == nullptr) FailToLoad(error);
  SybdbFunctions db;
#define ZEVA_SYBDB_RESOLVE(name) \
  if (error.empty()) db.name = reinterpret_cast<decltype(db.name)>(FindSymbol(library, #name, error));
  ZEVA_SYBDB_FUNCTIONS(ZEVA_SYBDB_RESOLVE)
#undef ZEVA_SYBDB_RESOLVE
  if (!error.empty()) {
    CloseSharedLibrary(library);
    FailToLoad(error);
  }
  // dbinit has to succeed before any other db-lib call, including installing the handlers below.
  if (db.dbinit() == FAIL) FailToLoad("dbinit");
  db.dberrhandle(&OnClientError);
  db.dbmsghandle(&OnServerMessage);
  // No command time-out: a backup may run for hours.
  db.dbsettime(0);
  return db;
}

// Function-local static: loaded once even with concurrent callers; if LoadSybdb throws, the next
// call tries again.
const SybdbFunctions& Sybdb() {
  static const SybdbFunctions db = LoadSybdb();
  return db;
}

// Held for a connection's whole life, so a second Connect blocks until the first connection is
// destroyed.
std::mutex& ConnectionLock() {
  static std::mutex lock;
  return lock;
}

// Trims each text, skips empty ones and any already contained in the output, and joins the rest
// with spaces: {" Login failed. ", "Login failed."} gives "Login failed.".
std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    std::string line = Trim(text);
    if (line.empty() || out.find(line) != std::string::npos) continue;
    if (!out.empty()) out += " ";
    out += line;
  }
  return out;
}

// Server texts win; client texts are used only when the server said nothing. With neither, the
// summary just ends in a period.
[[noreturn]] void Fail(const std::string& summary, const Said& said) {
  std::string detail = Joined(said.server);
  if (detail.empty()) detail = Joined(said.client);
  throw ZevaError(detail.empty() ? summary + "." : summary + ": " + detail);
}

class FreeTdsConnection : public SqlServerConnection {
 public:
  // Owning the lock and the collector keeps g_said pointing at live, exclusive storage until
  // destruction.
  FreeTdsConnection(std::unique_lock<std::mutex> lock, std::unique_ptr<Said> said,
                    DBPROCESS* process)
      : lock_(std::move(lock)), said_(std::move(said)), process_(process) {}

  // dbclose runs first so texts reported while closing still land in said_. Members, and thus the
  // lock, are released only after this body has cleared g_said.
  ~FreeTdsConnection() override {
    Sybdb().dbclose(process_);
    g_said = nullptr;
  }

  void Execute(const std::string& statement) override {
    const SybdbFunctions& db = Sybdb();
    *said_ = Said{};
    // Short-circuit: dbsqlexec runs only when dbcmd accepted the text.
    bool failed = db.dbcmd(process_, statement.c_str()) == FAIL || db.dbsqlexec(process_) == FAIL;
    while (!failed) {
      const RETCODE more = db.dbresults(process_);
      if (more == NO_MORE_RESULTS) break;
      if (more == FAIL) {
        failed = true;
        break;
      }
      // Rows are read and discarded so the batch runs on to its later result sets and their
      // errors.
      while (db.dbnextrow(process_) != NO_MORE_ROWS) {
      }
    }
    // A batch can report an error and still end its results normally.
    if (failed || !said_->server.empty()) Fail("SQL Server komutu başarısız oldu", *said_);
  }

 private:
  std::unique_lock<std::mutex> lock_;
  std::unique_ptr<Said> said_;
  DBPROCESS* process_;
};

}  // namespace

// Examples: "tcp:db1,01433" gives "db1:1433"; "db1\SQL" stays as it is; "db1:1433", "db1," and
// "a\b,1433" are refused.
std::string FreeTdsServerName(const std::string& dataSource) {
  std::string source = Trim(dataSource);
  if (StartsWithIgnoreCase(source, "tcp:")) source = Trim(source.substr(4));
  const auto refuse = [&] { throw ZevaError("SQL Server adı geçersiz: " + dataSource); };
  // A colon is FreeTDS's port separator: only the comma form may name a port.
  const auto plainName = [](const std::string& name) {
    return !name.empty() && name.find_first_of(":;=, \t") == std::string::npos;
  };
  const size_t comma = source.find(',');
  if (comma != std::string::npos) {
    const std::string host = Trim(source.substr(0, comma));
    const std::string port = Trim(source.substr(comma + 1));
    // At most five digits keeps std::stoi from overflowing; "0" and "70000" then fail the range
    // check below.
    const bool digits = !port.empty() && port.size() <= 5 &&
                        port.find_first_not_of("0123456789") == std::string::npos;
    const int number = digits ? std::stoi(port) : 0;
    if (!plainName(host) || host.find('\\') != std::string::npos || number < 1 || number > 65535)
      refuse();
    // The port is rebuilt from the number, so leading zeros are dropped.
    return host + ":" + std::to_string(number);
  }
  const size_t slash = source.find('\\');
  if (slash == std::string::npos) {
    if (!plainName(source)) refuse();
    return source;
  }
  const std::string host = source.substr(0, slash), instance = source.substr(slash + 1);
  if (!plainName(host) || !plainName(instance) || instance.find('\\') != std::string::npos)
    refuse();
  return source;
}

std::unique_ptr<SqlServerConnection> FreeTdsClient::Connect(const std::string& dataSource,
                                                            const std::string& catalog,
                                                            int connectTimeoutSeconds) {
  // Parsed before the library is loaded or the lock is taken, so a malformed source fails without
  // either.
  const std::string server = FreeTdsServerName(dataSource);
  const SybdbFunctions& db = Sybdb();
  std::unique_lock lock(ConnectionLock());
  auto said = std::make_unique<Said>();
  g_said = said.get();
  // Clears g_said if Fail throws before the connection takes ownership, because `said` is freed on
  // that path.
  struct ClearOnFailure {
    bool armed = true;
    ~ClearOnFailure() {
      if (armed) g_said = nullptr;
    }
  } clear;

  // dbloginfree releases the login record on every exit, whether this function returns or throws.
  std::unique_ptr<LOGINREC, void (*)(LOGINREC*)> login(db.dblogin(), db.dbloginfree);
  if (!login) Fail("SQL Server istemcisi başlatılamadı", *said);
  // No user name: the login is the integrated one of this account.
  db.dbsetlbool(login.get(), TRUE, DBSETNETWORKAUTH);
  db.dbsetlname(login.get(), catalog.c_str(), DBSETDBNAME);
  db.dbsetlname(login.get(), "UTF-8", DBSETCHARSET);
  db.dbsetlname(login.get(), "ZevaBilgisayarYedekleme", DBSETAPP);
  // Takes no login record: the setting applies to the library as a whole and is set again on each
  // Connect.
  db.dbsetlogintime(connectTimeoutSeconds);

  DBPROCESS* process = db.tdsdbopen(login.get(), server.c_str(), 0);
  if (process == nullptr) Fail("SQL Server bağlantısı kurulamadı (" + dataSource + ")", *said);
  // From here the connection owns `said` and clears g_said in its destructor.
  clear.armed = false;
  return std::make_unique<FreeTdsConnection>(std::move(lock), std::move(said), process);
}

}  // namespace zeva::platform::linux_impl
