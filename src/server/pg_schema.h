// The PostgreSQL schema and its migrations, applied at start under an advisory lock, so that
// several instances starting together on one database never run a migration twice.
#pragma once

#include "server/pg_connection.h"

namespace ducktrail::server::postgres {

// Brings the database up to this server's newest schema and returns its version. Throws
// StorageFailure for a database whose schema is newer than this server.
int migrate(Connection& connection);

}  // namespace ducktrail::server::postgres
