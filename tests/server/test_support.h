// Helpers of the server tests: the shared test server (a real server on a free loopback port
// with its own SQLite file) with a small JSON client that logs in and carries the session ticket.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "server/server.h"
#include "support/server/test_server.h"
#include "support/temporary_folder.h"

namespace ducktrail::server::testing {

using test_support::shipped_title_config;
using test_support::TemporaryFolder;

struct Answer {
  int status = 0;  // 0 when the request failed in transport
  nlohmann::json json;
  std::string body;
  std::string code() const;  // error.code, or "" for an answer without one
};

class Client {
 public:
  Client(const std::string& host, int port);

  Answer get(const std::string& path);
  Answer post(const std::string& path, const std::string& body, const httplib::Headers& extra = {});
  Answer post(const std::string& path, const nlohmann::json& body, const httplib::Headers& extra = {}) {
    return post(path, body.dump(), extra);
  }

  // Logs in with create_account true and keeps the ticket for later calls; returns the answer.
  Answer login(const std::string& device_id);
  void set_ticket(std::string ticket) { ticket_ = std::move(ticket); }
  const std::string& ticket() const { return ticket_; }
  const std::string& account_id() const { return account_id_; }

  // "/v1/ducktrail/" + route
  static std::string route(const std::string& route) { return "/v1/ducktrail/" + route; }

 private:
  httplib::Headers headers(const httplib::Headers& extra) const;
  httplib::Client http_;
  std::string ticket_;
  std::string account_id_;
};

// Expects `player`'s wallet, inventory, statistics and profile as a new account has them: what
// a refused call must leave.
void expect_new_account(Client& player);

// The shared test server, with clients for it.
class TestServer : public test_support::TestServer {
 public:
  using test_support::TestServer::TestServer;

  Client client() const { return Client("127.0.0.1", port()); }
  // A client logged in as a new player on `device_id`.
  Client player(const std::string& device_id) const;
  // The file the server keeps its device secret in.
  std::filesystem::path secret_file() const;
  // Everything the database holds, as bytes to search: the SQLite files, or a dump of the
  // PostgreSQL database.
  std::string database_contents() const;
};

}  // namespace ducktrail::server::testing
