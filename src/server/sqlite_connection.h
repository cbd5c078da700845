// Thin RAII layer over the SQLite C API: a connection with a cache of prepared statements and a
// statement handle that binds, steps and resets. Errors throw StorageFailure carrying SQLite's
// message, so the storage code reads as straight-line SQL.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/storage.h"

namespace ducktrail::server::sqlite {

class Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  sqlite3_stmt* handle() const { return statement_; }

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bind_blob(int index, std::string_view bytes);
  Statement& bind_null(int index);

  // Steps once: true while a row is available, false when done.
  bool step();
  // Steps until done (for statements that return no rows).
  void run();
  // Clears bindings and rewinds, ready for the next use.
  void reset();

  std::int64_t column_int(int index) const;
  std::string column_text(int index) const;
  std::optional<std::string> column_optional_text(int index) const;
  bool column_is_null(int index) const;

 private:
  sqlite3_stmt* statement_;
};

// Resets a cached statement when the scope that used it ends, also on an exception.
class StatementScope {
 public:
  explicit StatementScope(Statement& statement) : statement_(statement) {}
  ~StatementScope() { statement_.reset(); }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;
  Statement* operator->() { return &statement_; }
  Statement& operator*() { return statement_; }

 private:
  Statement& statement_;
};

class Connection {
 public:
  // Opens (creating if needed) the database file with the busy timeout set.
  Connection(const std::string& path, int busy_timeout_ms);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements that take no parameters and return no rows.
  void execute(const std::string& sql);
  // A prepared statement kept for the life of the connection, reset and ready to bind.
  StatementScope prepare(const char* sql);
  std::int64_t changes() const;
  int busy_timeout_ms() const { return busy_timeout_ms_; }
  void set_busy_timeout_ms(int busy_timeout_ms) { busy_timeout_ms_ = busy_timeout_ms; }
  std::int64_t last_insert_rowid() const;

 private:
  static int on_busy(void* self, int tries);

  sqlite3* db_ = nullptr;
  int busy_timeout_ms_ = 0;
  std::unordered_map<const char*, Statement> statements_;  // keyed by the SQL literal's address
};

}  // namespace ducktrail::server::sqlite
