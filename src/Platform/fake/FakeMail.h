#pragma once

// Mail and SQL Server clients for unit tests: they record what reaches them
// and fail on request with a given text. Safe for concurrent use.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Platform.h"

namespace zeva::platform::fake {

class FakeMailTransport : public MailTransport {
 public:
  struct Sent {
    MailServer server;
    std::string user;
    std::string password;  // a copy, for the test to compare
    MailMessage message;
  };

  void Send(const MailServer& server, const std::string& user, std::string_view password,
            const MailMessage& message) override;

  // The next Send fails with ZevaError(text) and records nothing.
  void FailNext(const std::string& text);
  std::vector<Sent> SentMails();

 private:
  std::mutex mutex_;
  std::vector<Sent> sent_;
  std::optional<std::string> failNext_;
};

class FakeSqlServerClient : public SqlServerClient {
 public:
  struct Session {
    std::string dataSource;
    std::string catalog;
    int connectTimeoutSeconds = 0;
    std::vector<std::string> statements;  // in the order they ran
    bool closed = false;
  };

  std::unique_ptr<SqlServerConnection> Connect(const std::string& dataSource,
                                               const std::string& catalog,
                                               int connectTimeoutSeconds) override;

  // The next Connect fails with `text`.
  void FailConnect(const std::string& text);
  // The statement number `index` (from 0) of the next connection fails with `text`.
  void FailStatement(size_t index, const std::string& text);
  std::vector<Session> Sessions();

 private:
  class Connection;
  std::mutex mutex_;
  std::vector<Session> sessions_;
  std::optional<std::string> failConnect_;
  std::optional<std::pair<size_t, std::string>> failStatement_;
};

}  // namespace zeva::platform::fake
