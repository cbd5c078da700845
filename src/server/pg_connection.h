// One libpq connection to PostgreSQL with the statements it has prepared, and the errors it
// reports. Parameters go as text, except byte strings (digests), which go as binary; results
// come back as text. A connection is used by one thread at a time (the pool sees to that).
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "server/storage.h"

namespace ducktrail::server::postgres {

// A failed statement. `retryable` failures (serialization failure, deadlock, a unique key taken
// by a concurrent transaction) are worth running the whole transaction again; `connection_lost`
// means the connection is unusable and the outcome of a COMMIT in flight is unknown.
class Error : public StorageFailure {
 public:
  Error(const std::string& message, std::string sqlstate, bool connection_lost)
      : StorageFailure(message), sqlstate_(std::move(sqlstate)), connection_lost_(connection_lost) {}
  const std::string& sqlstate() const { return sqlstate_; }
  bool connection_lost() const { return connection_lost_; }
  bool retryable() const { return sqlstate_ == "40001" || sqlstate_ == "40P01" || sqlstate_ == "23505"; }

 private:
  std::string sqlstate_;
  bool connection_lost_;
};

// A parameter: text, a byte string sent as binary, or NULL.
struct Param {
  enum class Kind { text, bytes, null } kind = Kind::null;
  std::string value;

  Param() = default;
  Param(std::string text) : kind(Kind::text), value(std::move(text)) {}
  Param(const char* text) : kind(Kind::text), value(text) {}
  Param(std::int64_t number) : kind(Kind::text), value(std::to_string(number)) {}
  Param(int number) : kind(Kind::text), value(std::to_string(number)) {}
  Param(bool flag) : kind(Kind::text), value(flag ? "t" : "f") {}
  static Param bytes(std::string data) {
    Param param;
    param.kind = Kind::bytes;
    param.value = std::move(data);
    return param;
  }
};

class Result {
 public:
  explicit Result(PGresult* result) : result_(result, &PQclear) {}
  int rows() const { return PQntuples(result_.get()); }
  bool empty() const { return rows() == 0; }
  bool is_null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string text(int row, int column) const;
  std::optional<std::string> optional_text(int row, int column) const;
  std::int64_t integer(int row, int column) const;
  std::string bytes(int row, int column) const;  // a bytea column, decoded
  std::int64_t affected() const;                 // rows an INSERT/UPDATE/DELETE changed

 private:
  std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

// A statement prepared once per connection, under its name.
struct Statement {
  const char* name;
  const char* sql;
};

class Connection {
 public:
  // Connects to `url` (postgres://... or postgresql://...); throws Error when it cannot.
  Connection(const std::string& url, int connect_timeout_seconds);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool usable() const { return PQstatus(connection_) == CONNECTION_OK; }
  // Runs a prepared statement (preparing it on this connection first if needed).
  Result run(const Statement& statement, const std::vector<Param>& params = {});
  // Runs SQL text without parameters (may hold several statements).
  void execute(const std::string& sql);
  // Sends a COPY ... FROM STDIN and then `data` in COPY text form.
  void copy_in(const std::string& sql, const std::string& data);

 private:
  Result check(PGresult* result, const char* what);
  PGconn* connection_ = nullptr;
  std::unordered_set<std::string> prepared_;
};

// "\x0a1b..." (bytea in COPY text form) for a byte string.
std::string bytea_literal(const std::string& data);

// True when `database` names a PostgreSQL database rather than a SQLite file.
bool is_postgres_url(const std::string& database);

}  // namespace ducktrail::server::postgres
