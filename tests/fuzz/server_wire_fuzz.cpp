// libFuzzer harness of the server end to end: one in-process server on a free port with a
// database in a temporary folder, each input sent as raw HTTP bytes on its own connection.
// "@TICKET@" and "@ACCOUNT@" in an input become a real session ticket and account id, so
// mutations reach the routes behind the login. A fault is a crash, a sanitizer report, a 500
// (an unexpected failure), a server that stops accepting, or a JSON answer that is not JSON.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "server/server.h"
#include "wire_client.h"

namespace {

// Sent after each input's answers: a complete request asking to close, so that the exchange
// ends with the connection instead of an idle wait. Should the input end inside a request's
// head, the probe completes it; inside a body, the exchange ends when the server goes quiet.
const std::string kClosingProbe = "GET /healthz HTTP/1.1\r\nHost: fuzz\r\nConnection: close\r\n\r\n";

struct Fixture {
  std::filesystem::path folder;
  std::unique_ptr<ducktrail::server::Server> server;
  int port = 0;
  std::string ticket;
  std::string account;
};

Fixture* fixture = nullptr;

// Answers may hold any bytes: printed with C escapes, cut after a few hundred.
std::string printable(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes.substr(0, 400)) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return bytes.size() > 400 ? text + "..." : text;
}

[[noreturn]] void fault(const std::string& what, const std::string& bytes = {}) {
  std::fprintf(stderr, "server_wire_fuzz: %s%s\n", what.c_str(), printable(bytes).c_str());
  std::abort();
}

void shut_down() {
  if (!fixture) return;
  fixture->server.reset();
  std::error_code ignored;
  std::filesystem::remove_all(fixture->folder, ignored);
}

std::filesystem::path make_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/server_wire_fuzz.XXXXXX";
  if (!::mkdtemp(pattern.data())) fault("cannot make a temporary folder");
  return pattern;
}

// Logs in one device, so that inputs can carry its ticket and account id.
void log_in(Fixture& f) {
  const std::string body = R"({"device_id":"fuzz-wire-device-0001","create_account":true})";
  const std::string request =
      "POST /v1/ducktrail/login/device HTTP/1.1\r\nHost: fuzz\r\nContent-Type: "
      "application/json\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  const std::string received = fuzz_wire::exchange(f.port, request, kClosingProbe);
  const auto answers = fuzz_wire::read_answers(received);
  if (answers.empty() || answers[0].status != 200) fault("the fixture's login failed: ", received);
  const auto answer = nlohmann::json::parse(answers[0].body, nullptr, false);
  if (!answer.is_object() || !answer.contains("session_ticket") || !answer.contains("account_id"))
    fault("the fixture's login answer lacks the ticket");
  f.ticket = answer["session_ticket"].get<std::string>();
  f.account = answer["account_id"].get<std::string>();
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fixture = new Fixture;
  fixture->folder = make_folder();
  ducktrail::server::ServerOptions options;
  options.port = 0;
  options.database_path = fixture->folder / "backend.db";
  options.title_config_path = DUCKTRAIL_FUZZ_TITLE_CONFIG;
  options.durability = ducktrail::server::Durability::normal;  // nothing here needs power-loss safety
  options.log_level = "error";
  options.handler_threads = 8;
  // Every input comes from one address: limited, the login route would answer most of them 429
  // before reading their bodies.
  options.login_limits = ducktrail::server::LoginLimitSettings::unlimited();
  options.header_timeout = std::chrono::seconds(1);
  options.body_timeout = std::chrono::seconds(1);
  fixture->server = std::make_unique<ducktrail::server::Server>(options);
  if (auto started = fixture->server->start(); !started) fault("the server did not start");
  fixture->port = fixture->server->port();
  std::atexit(shut_down);
  log_in(*fixture);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string request(reinterpret_cast<const char*>(data), size);
  replace_all(request, "@TICKET@", fixture->ticket);
  replace_all(request, "@ACCOUNT@", fixture->account);

  bool connected = false;
  int connect_error = 0;
  const std::string received =
      fuzz_wire::exchange(fixture->port, request, kClosingProbe, &connected, &connect_error);
  if (!connected) fault(std::string("cannot connect to the server: ") + std::strerror(connect_error));

  const auto answers = fuzz_wire::read_answers(received);
  for (const auto& answer : answers) {
    if (answer.status == 500 || answer.status > 503)
      fault("answer " + std::to_string(answer.status) + ": ", answer.body);
  }
  // The first answer's body is its own (a HEAD answer has none, whatever its length says); it
  // is whole JSON unless it is compressed or only a range of it was sent (a Range header).
  if (!answers.empty() && request.rfind("HEAD", 0) != 0) {
    const auto& first = answers[0];
    const bool plain = first.content_encoding.empty() || first.content_encoding == "identity";
    if (plain && !first.partial && first.content_type.rfind("application/json", 0) == 0) {
      const auto body = nlohmann::json::parse(first.body, nullptr, false);
      if (body.is_discarded()) fault("a JSON answer is not JSON: ", first.body);
      if (first.status >= 400 && !(body.contains("error") && body["error"].contains("code")))
        fault("an error answer without an error code: ", first.body);
    }
  }
  return 0;
}
