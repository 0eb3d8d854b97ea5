#pragma once

#include "Platform/Platform.h"

namespace zeva::platform::linux_impl {

// SQL Server through FreeTDS db-lib (opened at the first connection), with
// the integrated (Kerberos) login of the account that runs the process and
// UTF-8 as the client character set.
//
// The data source's forms map to FreeTDS server names: "host" and
// "host\instance" as they are, "host,port" as "host:port", an optional
// "tcp:" in front dropped. Anything else (an empty part, a port that is not
// a number from 1 to 65535) is refused before connecting.
//
// Errors carry SQL Server's messages of severity above 10, else the client's
// own texts. db-lib keeps its handlers per process: connections of several
// threads would mix their texts, so one connection at a time is made and used.
class FreeTdsClient : public SqlServerClient {
 public:
  std::unique_ptr<SqlServerConnection> Connect(const std::string& dataSource,
                                               const std::string& catalog,
                                               int connectTimeoutSeconds) override;
};

// The FreeTDS server name of a SQL Server data source (see above); a
// ZevaError for a data source of another form.
std::string FreeTdsServerName(const std::string& dataSource);

}  // namespace zeva::platform::linux_impl
