// Test-player seeding for load tests: adds players straight to the SQLite database, each with a
// device id "seed-device-<n>" (n counting from the accounts already there), a display name,
// the title's initial balances, and random "ducks"-style values for every statistic.
#pragma once

#include <cstddef>
#include <string>

#include "server/server.h"

namespace ducktrail::server {

// Uses the database, secret and title config of `options`. Returns an empty string on success,
// else what went wrong.
std::string seed_players(const ServerOptions& options, std::size_t count);

}  // namespace ducktrail::server
