// libpq calls of one connection: prepare on first use, run with typed parameters, turn every
// failure into an Error that says whether running the transaction again may succeed.
#include "server/pg_connection.h"

#include <cstdlib>

namespace ducktrail::server::postgres {
namespace {

// Takes either case, so 'b' and 'B' both give 11; -1 means the character is no hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Copies the value, so the string outlives the Result. NULL comes back as an empty string;
// optional_text tells the two apart.
std::string Result::text(int row, int column) const {
  return {PQgetvalue(result_.get(), row, column),
          static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::optional<std::string> Result::optional_text(int row, int column) const {
  if (is_null(row, column)) return std::nullopt;
  return text(row, column);
}

// Parses the decimal text that run asks for. NULL reads as 0, since libpq hands out an empty
// string for it.
std::int64_t Result::integer(int row, int column) const {
  return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

std::string Result::bytes(int row, int column) const {
  const std::string hex = text(row, column);  // "\x" then two hex digits a byte
  std::string data;
  // NULL, or text without the hex prefix, gives an empty string.
  if (hex.size() < 2 || hex[0] != '\\' || hex[1] != 'x') return data;
  data.reserve((hex.size() - 2) / 2);
  // Starts after the prefix: "\x0a1b" gives 0 * 16 + 10 = 10, then 1 * 16 + 11 = 27. An odd digit
  // at the end is dropped.
  for (std::size_t i = 2; i + 1 < hex.size(); i += 2)
    data.push_back(static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1])));
  return data;
}

// libpq reports the count as text, empty for a command that has none, which becomes 0.
std::int64_t Result::affected() const { return std::strtoll(PQcmdTuples(result_.get()), nullptr, 10); }

Connection::Connection(const std::string& url, int connect_timeout_seconds) {
  // A named string, because the array of values below holds a pointer into it until the connect
  // call returns.
  const std::string timeout = std::to_string(connect_timeout_seconds);
  // Defaults first, then the URL (expand_dbname), whose own settings win. Over TCP a database
  // host that vanished without closing the connection (a network cut, a dead machine) fails the
  // call within seconds rather than hanging it.
  const char* keys[] = {"connect_timeout",  "application_name", "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
  // Matched to the keys by position, both lists ending in a null pointer. A silent peer is given
  // up after about 5 + 3 * 2 = 11 seconds of keepalives, or when sent data stays unacknowledged
  // for 10000 ms.
  const char* values[] = {timeout.c_str(), "ducktrail-server", "5", "2", "3", "10000", url.c_str(), nullptr};
  connection_ = PQconnectdbParams(keys, values, 1);
  if (PQstatus(connection_) != CONNECTION_OK) {
    // libpq returns a null connection only when it cannot allocate one, and then there is no
    // message to ask for.
    std::string message = connection_ ? PQerrorMessage(connection_) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    // The destructor does not run when a constructor throws, so the connection is released here,
    // after its message has been copied.
    PQfinish(connection_);
    connection_ = nullptr;
    throw Error("cannot connect to the PostgreSQL database: " + message, "08001", true);
  }
  // Notices ("relation already exists, skipping") are not this server's log lines.
  PQsetNoticeProcessor(
      connection_, [](void*, const char*) {}, nullptr);
}

Connection::~Connection() {
  if (connection_) PQfinish(connection_);
}

// Takes ownership of `raw` at once, so it is cleared on the throwing path too. A null `raw` counts
// as a failure, with the message taken from the connection.
Result Connection::check(PGresult* raw, const char* what) {
  Result result(raw);
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN) return result;
  // Points into `raw`, which stays alive until the Error has copied it.
  const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = raw ? PQresultErrorMessage(raw) : PQerrorMessage(connection_);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // Tells a statement the server rejected from a broken connection; only the latter makes the
  // Error report connection_lost.
  const bool lost = PQstatus(connection_) != CONNECTION_OK;
  // Failures raised by libpq itself carry no SQLSTATE: 08006 stands in when the connection is
  // gone, otherwise the state stays empty and the Error is not retryable.
  throw Error(std::string("PostgreSQL ") + what + ": " + message, state ? state : (lost ? "08006" : ""),
              lost);
}

Result Connection::run(const Statement& statement, const std::vector<Param>& params) {
  // Looked up by name alone, so two statements with different SQL must not share a name: the
  // second would run the first one's SQL.
  if (prepared_.count(statement.name) == 0) {
    check(PQprepare(connection_, statement.name, statement.sql, 0, nullptr), statement.name);
    // Recorded only once check has passed, so a failed prepare is tried again on the next run.
    prepared_.insert(statement.name);
  }
  // These arrays point into `params` rather than copying, which is enough because PQexecPrepared
  // blocks until the result is in.
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size());
  std::vector<int> formats(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    const Param& param = params[i];
    // A null pointer is how libpq is told of SQL NULL; an empty string still has a valid pointer
    // and stays an empty string.
    values[i] = param.kind == Param::Kind::null ? nullptr : param.value.data();
    lengths[i] = static_cast<int>(param.value.size());
    // Format 1 is binary, which lets a byte string hold zero bytes; text parameters end at their
    // first zero byte and their length is ignored.
    formats[i] = param.kind == Param::Kind::bytes ? 1 : 0;
  }
  return check(PQexecPrepared(connection_, statement.name, static_cast<int>(params.size()), values.data(),
                              lengths.data(), formats.data(), 0),
               statement.name);
}

// With several statements PQexec stops at the first that fails and returns the last result, so
// checking that one covers them all.
void Connection::execute(const std::string& sql) { check(PQexec(connection_, sql.c_str()), "statement"); }

void Connection::copy_in(const std::string& sql, const std::string& data) {
  // The server answers with PGRES_COPY_IN, which check accepts, and then waits for the data.
  check(PQexec(connection_, sql.c_str()), "COPY");
  if (PQputCopyData(connection_, data.data(), static_cast<int>(data.size())) != 1 ||
      PQputCopyEnd(connection_, nullptr) != 1) {
    throw Error(std::string("PostgreSQL COPY: ") + PQerrorMessage(connection_), "", !usable());
  }
  // The outcome of the COPY itself: rows the server rejects show up here, not when the data is
  // sent.
  check(PQgetResult(connection_), "COPY");
  while (PGresult* rest = PQgetResult(connection_)) PQclear(rest);
}

std::string bytea_literal(const std::string& data) {
  static const char digits[] = "0123456789abcdef";
  // Two backslashes and an x: COPY text form reads a doubled backslash as one, so bytea input sees
  // "\x". The bytes 10 and 27 give \\x0a1b.
  std::string text = "\\\\x";
  // Unsigned, so that bytes from 0x80 up give an index of 8 to 15 rather than a negative one.
  for (const unsigned char c : data) {
    text.push_back(digits[c >> 4]);
    text.push_back(digits[c & 15]);
  }
  return text;
}

// rfind from position 0 can match only at the start, so a path with the scheme further in does not
// count. The comparison is case-sensitive.
bool is_postgres_url(const std::string& database) {
  return database.rfind("postgres://", 0) == 0 || database.rfind("postgresql://", 0) == 0;
}

}  // namespace ducktrail::server::postgres
