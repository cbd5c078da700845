// The SQLite schema and its migrations, applied in order at start; the versions applied are
// recorded in schema_migrations so a restart runs only what is new.
#pragma once

#include "server/sqlite_connection.h"

namespace ducktrail::server::sqlite {

// Puts the database in WAL mode (a setting kept in the file, so a no-op once done). Switching
// needs the database to itself for a moment, and SQLite answers "database is locked" at once
// rather than waiting when another process is opening it too; this tries again for up to
// `timeout_ms`.
void use_wal(Connection& connection, int timeout_ms);

// Brings the database up to the newest schema; each migration runs in its own exclusive
// transaction together with the check of the version, so concurrent openers never run one twice.
// Returns the schema version afterwards. Throws StorageFailure for a database newer than this
// program knows.
// `up_to` stops at an older version (tests build old databases with it); 0 means the newest.
int migrate(Connection& connection, int up_to = 0);

}  // namespace ducktrail::server::sqlite
