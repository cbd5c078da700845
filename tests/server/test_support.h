// Helpers of the server tests: a temporary folder, a real server on a free loopback port with
// its own SQLite file, and a small JSON client that logs in and carries the session ticket.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/server.h"

namespace ducktrail::server::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The game's title as shipped.
std::filesystem::path shipped_title_config();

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

// A server started on 127.0.0.1, port 0, with a database in its own temporary folder.
class TestServer {
 public:
  explicit TestServer(ServerOptions overrides = {});
  ~TestServer();

  Server& server() { return *server_; }
  int port() const { return server_->port(); }
  Client client() const { return Client("127.0.0.1", server_->port()); }
  // A client logged in as a new player on `device_id`.
  Client player(const std::string& device_id) const;
  const ServerOptions& options() const { return options_; }
  void restart();

 private:
  TempDir dir_;
  ServerOptions options_;
  std::unique_ptr<Server> server_;
};

}  // namespace ducktrail::server::testing
