// Start-up check of the device secret against the fingerprint in the server_meta table. The
// caller holds the database lock, so no other process creates a secret or a fingerprint while
// this decides.
#include "server/device_secret.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "server/crypto.h"
#include "server/secret_file.h"
#include "server/sqlite_connection.h"

namespace ducktrail::server {
namespace {

// Chooses the one secret a database may be served with and refuses to start on a mismatch. The
// path overload wraps the SQLite file in a FingerprintStore and passes it to the general overload,
// which reads the stored fingerprint, picks a secret, then compares or records. A fingerprint once
// stored is only compared here, not replaced. The store's connection lasts just for that call.
constexpr const char* fingerprint_key = "device_secret_fingerprint";

class SqliteFingerprints final : public FingerprintStore {
 public:
  explicit SqliteFingerprints(const std::filesystem::path& path) : connection_(path.string(), 5000) {}
  std::optional<std::string> fingerprint() override {
    auto select = connection_.prepare("SELECT value FROM server_meta WHERE key = ?");
    select->bind(1, fingerprint_key);
    if (!select->step()) return std::nullopt;
    return select->column_text(0);
  }
  bool has_accounts() override { return connection_.prepare("SELECT 1 FROM accounts LIMIT 1")->step(); }
  // The fingerprint is raw digest bytes, so it is bound as a blob and not as text. The argument is
  // returned without reading the row back, which relies on no other process inserting one since
  // fingerprint() was called.
  std::string record(const std::string& fingerprint) override {
    connection_.prepare("INSERT INTO server_meta (key, value) VALUES (?, ?)")
        ->bind(1, fingerprint_key)
        .bind_blob(2, fingerprint)
        .run();
    return fingerprint;
  }

 private:
  sqlite::Connection connection_;
};

// Only ENOENT counts as missing. Any other failure, such as a folder that may not be searched,
// throws, because answering false could make the caller create a new secret beside an existing
// one.
bool file_exists(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  throw std::runtime_error("secret file " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

// The label is part of every stored fingerprint: changing it would make each existing database
// look as if it had been made with another secret.
std::string secret_fingerprint(const std::string& secret) {
  return hmac_sha256(secret, "ducktrail-server device secret fingerprint");
}

std::string settle_device_secret(const std::filesystem::path& database_path, const SecretSource& source) {
  SqliteFingerprints store(database_path);
  return settle_device_secret(database_path.string(), source, store);
}

std::string settle_device_secret(const std::string& database, const SecretSource& source,
                                 FingerprintStore& store) {
  const std::optional<std::string> stored = store.fingerprint();
  std::string secret;
  std::string described;  // where the secret came from, for the refusal
  // A given secret wins outright: the file is then neither looked for nor read, even if it holds a
  // different secret.
  if (!source.given.empty()) {
    secret = source.given;
    described = "the device secret given (DUCKTRAIL_DEVICE_SECRET)";
  } else if (file_exists(source.file)) {
    secret = read_secret_file(source.file);
    // has_accounts() is asked only when no fingerprint is stored; it catches databases that have
    // players but no fingerprint yet.
    described = "the secret file " + source.file.string();
  } else if (stored || store.has_accounts()) {
    throw std::runtime_error("database " + database +
                             " has players but its device secret is missing: there is no " +
                             source.file.string() +
                             " and no DUCKTRAIL_DEVICE_SECRET; restore the secret the database was made with "
                             "(a new one would give "
                             "every player a new, empty account)");
  } else {
    // The file is made before the fingerprint is recorded. If the process stops between the two,
    // the next start finds the file, reads the same secret and records it then.
    secret = create_secret_file(source.file);  // a new database gets a new secret
    described = "the new secret file " + source.file.string();
  }

  const std::string fingerprint = secret_fingerprint(secret);
  if (stored) {
    if (!same_digest(*stored, fingerprint)) {
      throw std::runtime_error("database " + database + " was made with a different device secret than " +
                               described + "; serving it would give every player a new, empty account");
    }
    return secret;
  }
  // A new database, or one made before fingerprints were kept: it belongs to this secret now.
  if (!same_digest(store.record(fingerprint), fingerprint)) {
    throw std::runtime_error("database " + database + " was made with a different device secret than " +
                             described + " at the same moment by another server");
  }
  return secret;
}

}  // namespace ducktrail::server
