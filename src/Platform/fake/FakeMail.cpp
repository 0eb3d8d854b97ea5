/*
 * Records what tests send through fake mail and SQL Server clients. Each call runs under the
 * owning object's mutex. A failure armed by a Fail method is taken by the next matching call and
 * then cleared, and getters return copies. A Connect adds a Session and returns a Connection that
 * writes its statements into that session by index and marks it closed when destroyed.
 */
#include "Platform/fake/FakeMail.h"

namespace zeva::platform::fake {

void FakeMailTransport::Send(const MailServer& server, const std::string& user,
                             std::string_view password, const MailMessage& message) {
  std::lock_guard lock(mutex_);
  if (failNext_) {
    // Copied before reset, since reset destroys the stored string.
    const std::string text = *failNext_;
    failNext_.reset();
    throw ZevaError(text);
  }
  sent_.push_back({server, user, std::string(password), message});
}

void FakeMailTransport::FailNext(const std::string& text) {
  std::lock_guard lock(mutex_);
  failNext_ = text;
}

std::vector<FakeMailTransport::Sent> FakeMailTransport::SentMails() {
  std::lock_guard lock(mutex_);
  return sent_;
}

class FakeSqlServerClient::Connection : public SqlServerConnection {
 public:
  Connection(FakeSqlServerClient& client, size_t session, std::optional<std::pair<size_t, std::string>> fail)
      : client_(client), session_(session), fail_(std::move(fail)) {}
  ~Connection() override {
    std::lock_guard lock(client_.mutex_);
    client_.sessions_[session_].closed = true;
  }
  void Execute(const std::string& statement) override {
    std::lock_guard lock(client_.mutex_);
    std::vector<std::string>& ran = client_.sessions_[session_].statements;
    // Fails once the number of statements run reaches the armed index. With index 1 the first
    // statement is recorded and the second throws; as nothing more is recorded, every later
    // statement on this connection throws too.
    if (fail_ && fail_->first == ran.size()) throw ZevaError(fail_->second);
    ran.push_back(statement);
  }

 private:
  FakeSqlServerClient& client_;
  // An index rather than a pointer, because sessions_ may reallocate when later Connects push to
  // it.
  size_t session_;
  std::optional<std::pair<size_t, std::string>> fail_;
};

std::unique_ptr<SqlServerConnection> FakeSqlServerClient::Connect(const std::string& dataSource,
                                                                  const std::string& catalog,
                                                                  int connectTimeoutSeconds) {
  std::lock_guard lock(mutex_);
  // Checked first, so a failed Connect records no Session and leaves any armed statement failure
  // for the next connection.
  if (failConnect_) {
    const std::string text = *failConnect_;
    failConnect_.reset();
    throw ZevaError(text);
  }
  sessions_.push_back({dataSource, catalog, connectTimeoutSeconds, {}, false});
  auto fail = std::move(failStatement_);
  failStatement_.reset();
  return std::make_unique<Connection>(*this, sessions_.size() - 1, std::move(fail));
}

void FakeSqlServerClient::FailConnect(const std::string& text) {
  std::lock_guard lock(mutex_);
  failConnect_ = text;
}

void FakeSqlServerClient::FailStatement(size_t index, const std::string& text) {
  std::lock_guard lock(mutex_);
  failStatement_ = std::make_pair(index, text);
}

std::vector<FakeSqlServerClient::Session> FakeSqlServerClient::Sessions() {
  std::lock_guard lock(mutex_);
  return sessions_;
}

}  // namespace zeva::platform::fake
