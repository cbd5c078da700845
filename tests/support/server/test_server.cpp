// The test server's options and start-up (see test_server.h).
#include "support/server/test_server.h"

#include <algorithm>
#include <stdexcept>

#include "server/pg_connection.h"

namespace ducktrail::test_support {

std::filesystem::path shipped_title_config() {
  return std::filesystem::path(DUCKTRAIL_SOURCE_DIR) / "assets" / "title.toml";
}

TestServer::TestServer(server::ServerOptions overrides) : options_(std::move(overrides)) {
  options_.host = "127.0.0.1";
  options_.port = 0;
  // A PostgreSQL database given is shared with other servers; otherwise this one's own.
  const bool given = server::postgres::is_postgres_url(options_.database_path.string());
  if (!given) options_.database_path = folder_ / "backend.db";
  if (!given && testing_postgres()) {
    database_ = std::make_unique<TestDatabase>();
    options_.database_path = database_->url();
  }
  if (server::postgres::is_postgres_url(options_.database_path.string()) && options_.secret.empty() &&
      options_.secret_path.empty())
    options_.secret_path = folder_ / "backend.db.secret";
  if (!options_.title_config && options_.title_config_path.empty())
    options_.title_config_path = shipped_title_config();
  if (options_.log_level == "info") options_.log_level = "warn";
  options_.handler_threads = std::min<std::size_t>(options_.handler_threads, 16);
  // Tests check answers: on a loaded or sanitizer-slowed machine a request may wait for a
  // handler thread, or an I/O thread for a processor, longer than a production server would let
  // it, and must not be refused for it. Tests of that bound set their own.
  if (options_.handler_queue_wait == server::HttpSettings{}.handler_queue_wait)
    options_.handler_queue_wait = std::chrono::milliseconds::zero();
  restart();
}

TestServer::~TestServer() { server_.reset(); }

void TestServer::restart() {
  server_.reset();
  server_ = std::make_unique<server::Server>(options_);
  const server::StartResult started = server_->start();
  if (!started) throw std::runtime_error("the test server did not start: " + started.error);
}

}  // namespace ducktrail::test_support
