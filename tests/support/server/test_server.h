// The real backend server for tests that talk to it: started on 127.0.0.1 at a free port, with
// its SQLite database in a temporary folder of its own (or, when the tests run on PostgreSQL, a
// new database of the shared test cluster) and the game's shipped title, so every test gets a
// fresh, private backend. Used by the server's, the platform's and the game's tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "server/server.h"
#include "support/server/postgres_cluster.h"
#include "support/temporary_folder.h"

namespace ducktrail::test_support {

// assets/title.toml: the game's title as shipped.
std::filesystem::path shipped_title_config();

class TestServer {
 public:
  // `overrides` as given, but for the address (127.0.0.1, any free port) and the database (in
  // this server's folder; a PostgreSQL database given is kept, for servers that share one). The shipped title
  // unless one is set; "warn" for the default "info" log level; at most 16 handler threads; no time bound on
  // the handler queue unless one is set. Throws std::runtime_error when the server cannot start.
  explicit TestServer(server::ServerOptions overrides = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  server::Server& server() { return *server_; }
  int port() const { return server_->port(); }
  std::string base_url() const { return server_->base_url(); }
  const server::ServerOptions& options() const { return options_; }
  const TemporaryFolder& folder() const { return folder_; }

  // Stops and starts again on the same database (a new port).
  void restart();
  void stop() { server_->stop(); }

 private:
  TemporaryFolder folder_{"server"};
  std::unique_ptr<TestDatabase> database_;  // on PostgreSQL
  server::ServerOptions options_;
  std::unique_ptr<server::Server> server_;
};

}  // namespace ducktrail::test_support
