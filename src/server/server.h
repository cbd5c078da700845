// The backend service as a library: construct a Server from ServerOptions, start() it, talk
// HTTP to it, stop() it. The ducktrail-server program and the game's embedded backend both run
// it this way; nothing else of src/server/ needs to be included to embed it.
//
//   ducktrail::server::ServerOptions options;
//   options.port = 0;                                  // any free port
//   options.database_path = data_dir / "backend.db";
//   options.title_config_path = "assets/title.toml";
//   ducktrail::server::Server server(options);
//   if (auto started = server.start(); !started) { /* started.error says why */ }
//   std::string url = server.base_url();               // "http://127.0.0.1:<port>"
//   ...
//   server.stop();                                     // also done by the destructor
//
// Threads: start(), stop() and the destructor are meant for one controlling thread; port(),
// base_url() and running() may be called from any thread. Connections are served on the
// server's own I/O threads and requests on its handler threads (http_settings.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http_settings.h"
#include "server/login_limit_settings.h"
#include "server/sqlite_storage.h"
#include "server/title_config.h"

namespace ducktrail::server {

// Where to listen, the threads and the limits of the HTTP layer come from HttpSettings.
struct ServerOptions : HttpSettings {
  // ---- What to serve ----
  // Required: the SQLite file (created with its folder's files if missing), or a PostgreSQL
  // database as postgres://user@host:port/name (or postgresql://), which any number of servers
  // may share.
  std::filesystem::path database_path;
  std::size_t database_pool = 16;  // PostgreSQL: connections of this server
  // The title: `title_config` when set, else read from `title_config_path` at start().
  std::optional<TitleConfig> title_config;
  std::filesystem::path title_config_path;

  // ---- Credentials ----
  // The key of device-id hashes. Non-empty `secret` is used as given (at least 32 characters);
  // otherwise it is read from `secret_path`, made (mode 0600) only for a new database. An empty
  // `secret_path` means "<database_path>.secret" for a SQLite file; a PostgreSQL database, whose
  // servers must all share one secret, needs it given. A database remembers a fingerprint of the
  // secret it was made with and refuses to start with any other (device_secret.h).
  std::string secret;
  std::filesystem::path secret_path;
  std::chrono::milliseconds session_lifetime{std::chrono::hours(24)};
  // Logins and new accounts per client address and per device: beyond them, 429 rate_limited
  // with Retry-After (login_limit_settings.h has the defaults and why).
  LoginLimitSettings login_limits;
  // How long the answer of a keyed write is kept, so that the same key sent again gets it instead
  // of applying the write twice. Game clients send an unanswered write again for up to 20 hours
  // after it may have reached the server, so less than 24 hours is refused.
  std::chrono::milliseconds idempotency_retention{std::chrono::hours(24)};

  // ---- The page and cross-origin use (static_files.h) ----
  std::filesystem::path web_root;         // empty: no files are served
  std::vector<std::string> cors_origins;  // empty: no cross-origin use

  // ---- Durability, memory and logs ----
  Durability durability = Durability::full;
  // Sessions kept in memory (session_cache.h): a bound on the cache's memory, not on sessions.
  std::size_t session_cache_entries = SessionCache::default_capacity;
  // Level of the "ducktrail.server" spdlog logger: trace, debug, info, warn, error, critical, off.
  std::string log_level = "info";
};

// Outcome of Server::start(): true when listening, else `error` says what stopped it (a bad
// title config names the key, an unusable database or port says so).
struct StartResult {
  bool ok = false;
  std::string error;
  explicit operator bool() const { return ok; }
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops the server if it runs
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Loads the title config, locks, opens and migrates the database (one server process per
  // database), settles the secret, binds the port and
  // returns once the server accepts connections. Calling it again while running is an error.
  StartResult start();

  // Stops accepting, finishes the requests in progress and the writes already queued, and
  // closes the database. Safe to call more than once and before start().
  void stop();

  bool running() const;
  int port() const;                         // the bound port after a successful start(), else 0
  std::string base_url() const;             // "http://<host>:<port>", or https:// over TLS
  const TitleConfig& title_config() const;  // valid after a successful start()

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ducktrail::server
