// The SQLite schema and its migrations, applied in order at start; the versions applied are
// recorded in schema_migrations so a restart runs only what is new.
#pragma once

#include "server/sqlite_connection.h"

namespace ducktrail::server::sqlite {

// Brings the database up to the newest schema; each migration runs in its own transaction.
// Returns the schema version afterwards. Throws StorageFailure for a database newer than this
// program knows.
// `up_to` stops at an older version (tests build old databases with it); 0 means the newest.
int migrate(Connection& connection, int up_to = 0);

}  // namespace ducktrail::server::sqlite
