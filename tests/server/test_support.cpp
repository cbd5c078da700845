// Test helpers: temporary folders under the system temp dir with a random name, and the
// started server, which fails the test at once when it cannot start.
#include "test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

namespace ducktrail::server::testing {

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("ducktrail-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path shipped_title_config() {
  return std::filesystem::path(DUCKTRAIL_SOURCE_DIR) / "assets/title.toml";
}

std::string Answer::code() const {
  if (!json.is_object() || !json.contains("error")) return "";
  return json["error"].value("code", "");
}

Client::Client(const std::string& host, int port) : http_(host, port) {
  http_.set_read_timeout(10, 0);
  http_.set_keep_alive(true);
  http_.set_tcp_nodelay(true);  // else Nagle and delayed ACKs add 40 ms to every POST
}

httplib::Headers Client::headers(const httplib::Headers& extra) const {
  httplib::Headers all = extra;
  if (!ticket_.empty()) all.emplace("Authorization", "Bearer " + ticket_);
  return all;
}

namespace {

Answer to_answer(const httplib::Result& result) {
  Answer answer;
  if (!result) return answer;
  answer.status = result->status;
  answer.body = result->body;
  answer.json = nlohmann::json::parse(result->body, nullptr, false);
  return answer;
}

}  // namespace

Answer Client::get(const std::string& path) { return to_answer(http_.Get(path.c_str(), headers({}))); }

Answer Client::post(const std::string& path, const std::string& body, const httplib::Headers& extra) {
  return to_answer(http_.Post(path.c_str(), headers(extra), body, "application/json"));
}

Answer Client::login(const std::string& device_id) {
  Answer answer =
      post(route("login/device"), nlohmann::json{{"device_id", device_id}, {"create_account", true}});
  if (answer.status == 200) {
    ticket_ = answer.json["session_ticket"].get<std::string>();
    account_id_ = answer.json["account_id"].get<std::string>();
  }
  return answer;
}

TestServer::TestServer(ServerOptions overrides) : options_(std::move(overrides)) {
  options_.host = "127.0.0.1";
  options_.port = 0;
  options_.database_path = dir_.path() / "backend.db";
  if (!options_.title_config && options_.title_config_path.empty())
    options_.title_config_path = shipped_title_config();
  if (options_.log_level == "info") options_.log_level = "warn";
  options_.handler_threads = std::min<std::size_t>(options_.handler_threads, 16);
  restart();
}

TestServer::~TestServer() { server_.reset(); }

void TestServer::restart() {
  server_.reset();
  server_ = std::make_unique<Server>(options_);
  const StartResult started = server_->start();
  if (!started) throw std::runtime_error("server did not start: " + started.error);
}

Client TestServer::player(const std::string& device_id) const {
  Client client = this->client();
  const Answer answer = client.login(device_id);
  EXPECT_EQ(answer.status, 200) << answer.body;
  return client;
}

}  // namespace ducktrail::server::testing
