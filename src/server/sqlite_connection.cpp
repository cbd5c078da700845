// SQLite connection and statement wrappers: every failing call becomes a StorageFailure that
// names the SQLite error, and cached statements are finalized with their connection.
#include "server/sqlite_connection.h"

#include <chrono>
#include <thread>

namespace ducktrail::server::sqlite {
namespace {

// The message is copied into the exception at once, because the next call on the same connection
// may replace it.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw StorageFailure(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void check(sqlite3_stmt* statement, int code, const char* what) {
  if (code != SQLITE_OK) fail(sqlite3_db_handle(statement), what);
}

}  // namespace

Statement& Statement::bind(int index, std::int64_t value) {
  check(statement_, sqlite3_bind_int64(statement_, index, value), "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's view may end
  // before the statement is stepped.
  check(statement_,
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
        "bind");
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  check(statement_,
        sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT),
        "bind");
  return *this;
}

Statement& Statement::bind_null(int index) {
  check(statement_, sqlite3_bind_null(statement_, index), "bind");
  return *this;
}

// True means a row is ready to read, false that the statement has finished. Any other code throws,
// including the busy code SQLite returns once on_busy gives up.
bool Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  fail(sqlite3_db_handle(statement_), "step");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  // The result is ignored because it only repeats an error that step() has already thrown.
  // Bindings survive a reset, so they are cleared separately.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::column_int(int index) const { return sqlite3_column_int64(statement_, index); }

std::string Statement::column_text(int index) const {
  // The text is fetched before its length, since fetching may convert the value and change its
  // byte count. SQL NULL becomes an empty string here; column_optional_text() keeps the two apart.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)))
              : std::string();
}

std::optional<std::string> Statement::column_optional_text(int index) const {
  if (column_is_null(index)) return std::nullopt;
  return column_text(index);
}

bool Statement::column_is_null(int index) const {
  return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

Connection::Connection(const std::string& path, int busy_timeout_ms) {
  // With NOMUTEX SQLite does not lock the connection itself, so two threads must never use one at
  // the same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle, which owns the error text: copy the text first, then
    // close. The destructor does not run when the constructor throws.
    std::string message =
        "cannot open database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageFailure(message);
  }
  busy_timeout_ms_ = busy_timeout_ms;
  // SQLite keeps this pointer for on_busy, so the object must stay at the same address while the
  // database is open.
  sqlite3_busy_handler(db_, &Connection::on_busy, this);
  sqlite3_extended_result_codes(db_, 1);
}

// SQLite's own busy timeout sleeps 1, 2, 5, 10, ... ms between tries, so a lock held for 3 ms
// costs a waiter up to 8. Locks here are held briefly (a checkpoint's last step, a rewind of
// the WAL), so poll every 100 us for the first 20 ms, then every millisecond up to the timeout.
int Connection::on_busy(void* self, int tries) {
  const auto& connection = *static_cast<const Connection*>(self);
  // The wait is computed from the number of tries, not measured: try 50 counts as 5 ms, try 200 as
  // 20 ms, try 205 as 25 ms. With a 5 ms timeout, try 50 therefore gives up after 50 sleeps.
  const long waited_us = tries <= 200 ? tries * 100L : 20'000L + (tries - 200) * 1000L;
  if (waited_us >= connection.busy_timeout_ms_ * 1000L) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(tries < 200 ? 100 : 1000));
  return 1;
}

Connection::~Connection() {
  // Statements go first, as sqlite3_close refuses to close a connection that still has any.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement.handle());
  sqlite3_close(db_);
}

void Connection::execute(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw StorageFailure("execute: " + text);
  }
}

StatementScope Connection::prepare(const char* sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
      fail(db_, "prepare");
    }
    // Only a statement that compiled is stored, so a failed prepare leaves no entry and the next
    // call compiles again.
    found = statements_.emplace(sql, statement).first;
  }
  return StatementScope(found->second);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }
std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace ducktrail::server::sqlite
