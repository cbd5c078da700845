// The device secret belongs to its database: every account is found by a keyed hash of its
// device id, so serving a database with another secret would hand every returning player a new,
// empty account. The database keeps a fingerprint of the secret it was made with (never the
// secret itself), and a start with any other secret is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ducktrail::server {

struct SecretSource {
  std::string given;           // used as it is when not empty (options, DUCKTRAIL_DEVICE_SECRET)
  std::filesystem::path file;  // read when nothing is given; made only for a new database
};

// Where a database keeps its secret's fingerprint (the SQLite file's server_meta table, or the
// PostgreSQL storage's).
class FingerprintStore {
 public:
  virtual ~FingerprintStore() = default;
  virtual std::optional<std::string> fingerprint() = 0;
  virtual bool has_accounts() = 0;
  // Stores `fingerprint` unless one is there already; returns the one stored afterwards.
  virtual std::string record(const std::string& fingerprint) = 0;
};

// As below, for any database: `database` names it in the refusals. Several servers sharing the
// database may settle at once: the first fingerprint recorded is the one the others must match.
std::string settle_device_secret(const std::string& database, const SecretSource& source,
                                 FingerprintStore& store);

// Decides the secret to serve the (locked, migrated) database at `database_path` with, and
// records its fingerprint when the database has none yet. Throws std::runtime_error naming the
// database when the secret differs from the one the database was made with, or when the
// database already has players (or a fingerprint) but no secret is given and the file is missing.
std::string settle_device_secret(const std::filesystem::path& database_path, const SecretSource& source);

// The fingerprint stored for `secret`: an HMAC-SHA-256 under the secret of a fixed label.
std::string secret_fingerprint(const std::string& secret);

}  // namespace ducktrail::server
