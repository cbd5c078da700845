// The server tests' JSON client over cpp-httplib.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "server/pg_connection.h"
#include "server/secret_file.h"

namespace ducktrail::server::testing {

// A body that was not JSON and a request that failed in transport both leave a value that is no
// object, so they give "" as well. An `error` that is present must itself be an object.
std::string Answer::code() const {
  if (!json.is_object() || !json.contains("error")) return "";
  return json["error"].value("code", "");
}

Client::Client(const std::string& host, int port) : http_(host, port) {
  // Seconds and microseconds: a server that does not answer within 10 s shows up as an Answer with
  // status 0.
  http_.set_read_timeout(10, 0);
  http_.set_keep_alive(true);
  http_.set_tcp_nodelay(true);  // else Nagle and delayed ACKs add 40 ms to every POST
}

// Headers is a multimap, so emplace adds to an Authorization in `extra` instead of replacing it.
// To send only another one, clear the ticket first with set_ticket("").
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
  // With exceptions turned off, a body that is not JSON gives a discarded value; the raw text is
  // still in `body`.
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
  // After any other status the client keeps the ticket and account id it had before.
  if (answer.status == 200) {
    ticket_ = answer.json["session_ticket"].get<std::string>();
    account_id_ = answer.json["account_id"].get<std::string>();
  }
  return answer;
}

void expect_new_account(Client& player) {
  const Answer inventory = player.get(Client::route("inventory"));
  // Compared as parsed JSON, so key order does not matter, but each of the three currencies must
  // be there with 0 and no other may be.
  EXPECT_EQ(inventory.json["balances"], nlohmann::json::parse(R"({"CO": 0, "LV": 0, "LA": 0})"));
  EXPECT_TRUE(inventory.json["items"].empty());
  EXPECT_EQ(player.post(Client::route("statistics/get"), nlohmann::json{{"names", nlohmann::json::array()}})
                .json["statistics"],
            nlohmann::json::array());
  EXPECT_FALSE(player.get(Client::route("profile")).json.contains("display_name"));
}

std::filesystem::path TestServer::secret_file() const {
  return options().secret_path.empty() ? default_secret_path(options().database_path) : options().secret_path;
}

std::string TestServer::database_contents() const {
  std::string contents;
  // For PostgreSQL the database path option holds the connection URL instead of a file path.
  if (postgres::is_postgres_url(options().database_path.string())) {
    const std::string command =
        "/usr/lib/postgresql/15/bin/pg_dump '" + options().database_path.string() + "'";
    FILE* dump = ::popen(command.c_str(), "r");
    if (!dump) return contents;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, dump)) > 0;)
      contents.append(buffer, got);
    // pclose waits for pg_dump to end and returns its exit status, so a dump that broke off fails
    // the test.
    EXPECT_EQ(::pclose(dump), 0) << command;
    // An empty or wrong dump would let a search for bytes that must be absent succeed for no
    // reason.
    EXPECT_NE(contents.find("CREATE TABLE public.accounts"), std::string::npos) << "not a dump: " << contents;
    return contents;
  }
  // Reads everything in the database's folder, so rows that are still only in the WAL file are
  // found too.
  for (const auto& entry : std::filesystem::directory_iterator(options().database_path.parent_path())) {
    std::ifstream file(entry.path(), std::ios::binary);
    contents.append((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  return contents;
}

Client TestServer::player(const std::string& device_id) const {
  // `this->` is needed because the new variable already hides the member function in its own
  // initializer.
  Client client = this->client();
  const Answer answer = client.login(device_id);
  EXPECT_EQ(answer.status, 200) << answer.body;
  return client;
}

}  // namespace ducktrail::server::testing
