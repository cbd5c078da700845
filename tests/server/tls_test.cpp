// The server speaking HTTPS itself: the real server with a certificate its test CA signed,
// answering a verifying TLS client on kept-alive connections (bodies of many TLS records, a
// refusal that closes, many clients at once); a client trusting another CA refused; a plain-HTTP client told
// in plain text to use HTTPS; handshakes that never finish costing no I/O thread and closed at their
// deadline; and the certificates and keys the program cannot serve with refused at start.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/x509.h>

#include <fstream>
#include <thread>
#include <vector>

#include "raw_connection.h"
#include "support/server/server_process.h"
#include "support/server/test_certificates.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

using nlohmann::json;
using test_support::CertificateFiles;
using test_support::ServerProcess;
using test_support::TestCertificateAuthority;

ServerOptions tls_options(const CertificateFiles& files) {
  ServerOptions options;
  options.tls_certificate_file = files.certificate.string();
  options.tls_key_file = files.key.string();
  return options;
}

std::unique_ptr<httplib::SSLClient> verifying_client(int port, const std::filesystem::path& ca) {
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
  client->set_ca_cert_path(ca.string());
  client->enable_server_certificate_verification(true);
  client->set_keep_alive(true);
  client->set_read_timeout(10, 0);
  return client;
}

std::string error_code_of(const std::string& body) {
  const json parsed = json::parse(body, nullptr, false);
  return parsed.is_object() && parsed.contains("error") ? parsed["error"].value("code", "") : "";
}

TEST(Tls, TheServerAnswersAVerifyingClientOverHttps) {
  TemporaryFolder folder;
  TestCertificateAuthority ca(folder.path(), "ca");
  TestServer server(tls_options(ca.issue("server")));
  ASSERT_EQ(server.base_url(), "https://127.0.0.1:" + std::to_string(server.port()));
  auto https = verifying_client(server.port(), ca.certificate());

  auto health = https->Get("/healthz");
  ASSERT_TRUE(health) << httplib::to_string(health.error());
  EXPECT_EQ(health->status, 200);
  auto login = https->Post(Client::route("login/device"),
                           json{{"device_id", "tls-device-0001"}, {"create_account", true}}.dump(),
                           "application/json");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200) << login->body;
  const httplib::Headers auth = {
      {"Authorization", "Bearer " + json::parse(login->body)["session_ticket"].get<std::string>()}};
  httplib::Headers keyed = auth;
  keyed.emplace("Idempotency-Key", "tls-key-0000000000000001");
  for (int i = 0; i < 2; ++i) {  // the same key twice: applied once
    auto added = https->Post(Client::route("currency/add"), keyed, R"({"currency": "CO", "amount": 7})",
                             "application/json");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->status, 200) << added->body;
  }
  auto inventory = https->Get(Client::route("inventory"), auth);
  ASSERT_TRUE(inventory);
  EXPECT_EQ(json::parse(inventory->body)["balances"]["CO"], 7);

  // A body spread over several TLS records (16 KiB each) is read whole; one over the server's
  // limit is refused 413 and the connection closed, and the client reads that answer.
  const std::string padding(40 * 1024, 'x');
  auto long_body = https->Post(Client::route("statistics/get"), auth,
                               json{{"names", {"ducks"}}, {"padding", padding}}.dump(), "application/json");
  ASSERT_TRUE(long_body) << httplib::to_string(long_body.error());
  EXPECT_NE(long_body->status, 413) << long_body->body;
  auto too_long = https->Post(Client::route("statistics/get"), auth,
                              json{{"padding", std::string(70 * 1024, 'x')}}.dump(), "application/json");
  ASSERT_TRUE(too_long) << httplib::to_string(too_long.error());
  EXPECT_EQ(too_long->status, 413);
  EXPECT_EQ(error_code_of(too_long->body), "body_too_large");
  auto after = https->Get("/healthz");  // on a new connection
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

// Handler threads hand their answers to the I/O threads over TLS: many clients at once, each
// on its own kept-alive connection, get every answer, and every write counts once.
TEST(Tls, ManyClientsAtOnceGetEveryAnswer) {
  TemporaryFolder folder;
  TestCertificateAuthority ca(folder.path(), "ca");
  TestServer server(tls_options(ca.issue("server")));
  constexpr int clients = 8;
  constexpr int writes = 15;
  std::vector<int> balances(clients, -1);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      auto https = verifying_client(server.port(), ca.certificate());
      const std::string device = "tls-many-device-" + std::to_string(1000 + c);
      auto login =
          https->Post(Client::route("login/device"),
                      json{{"device_id", device}, {"create_account", true}}.dump(), "application/json");
      if (!login || login->status != 200) return;
      const std::string bearer = "Bearer " + json::parse(login->body)["session_ticket"].get<std::string>();
      for (int w = 0; w < writes; ++w) {
        const httplib::Headers keyed = {{"Authorization", bearer},
                                        {"Idempotency-Key", device + "-write-" + std::to_string(w)}};
        auto added = https->Post(Client::route("currency/add"), keyed, R"({"currency": "CO", "amount": 2})",
                                 "application/json");
        if (!added || added->status != 200) return;
      }
      auto inventory = https->Get(Client::route("inventory"), {{"Authorization", bearer}});
      if (inventory && inventory->status == 200) balances[c] = json::parse(inventory->body)["balances"]["CO"];
    });
  }
  for (auto& thread : threads) thread.join();
  for (int c = 0; c < clients; ++c) EXPECT_EQ(balances[c], 2 * writes) << "client " << c;
}

TEST(Tls, ClientsThatCannotVerifyTheServerOrSpeakPlainHttpAreRefused) {
  TemporaryFolder folder;
  TestCertificateAuthority ca(folder.path(), "ca");
  TestCertificateAuthority other(folder.path(), "other-ca");
  TestServer server(tls_options(ca.issue("server")));

  auto wrong_ca = verifying_client(server.port(), other.certificate());
  auto refused = wrong_ca->Get("/healthz");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
  EXPECT_EQ(wrong_ca->get_openssl_verify_result(), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);

  // A plain-HTTP request to the HTTPS port gets a plain-HTTP answer saying so, then a close.
  httplib::Client plain("127.0.0.1", server.port());
  auto answer = plain.Get("/healthz");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(error_code_of(answer->body), "https_required") << answer->body;
  EXPECT_EQ(answer->get_header_value("Connection"), "close");

  // The server goes on serving clients that verify it.
  auto https = verifying_client(server.port(), ca.certificate());
  auto health = https->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST(Tls, HandshakesThatNeverFinishHoldNoThreadAndCloseAtTheirDeadline) {
  TemporaryFolder folder;
  TestCertificateAuthority ca(folder.path(), "ca");
  ServerOptions options = tls_options(ca.issue("server"));
  options.io_threads = 1;
  // Long enough that handshakes taken one after the other on the one I/O thread would keep the
  // client below waiting far beyond its read timeout.
  options.tls_handshake_timeout = std::chrono::milliseconds(2000);
  TestServer server(options);

  // Silent connections, and ones that stop inside their first TLS record: many per I/O thread.
  std::vector<RawConnection> stalled;
  for (int i = 0; i < 24; ++i) {
    stalled.emplace_back(server.port());
    ASSERT_TRUE(stalled.back().connected());
    if (i % 2 == 1) {
      ASSERT_TRUE(stalled.back().send_text(std::string("\x16\x03\x01\x02\x00\x01", 6)));
    }
  }
  auto https = verifying_client(server.port(), ca.certificate());
  for (int i = 0; i < 5; ++i) {
    auto health = https->Get("/healthz");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
  }
  for (auto& connection : stalled) {
    std::string received;
    EXPECT_TRUE(connection.closed_by_server(received)) << "closed at the handshake deadline";
  }
}

// The program refused at start with one line on stderr (and nothing listening).
std::string refused_line(const std::vector<std::string>& arguments) {
  ServerProcess process(arguments);
  EXPECT_EQ(process.wait_until_listening(), 0) << "the server started";
  EXPECT_NE(process.wait_for_exit(), 0);
  std::string text = process.standard_error();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST(Tls, CertificatesAndKeysTheServerCannotUseAreRefusedAtStart) {
  TemporaryFolder folder;
  TestCertificateAuthority ca(folder.path(), "ca");
  const CertificateFiles good = ca.issue("server");
  const CertificateFiles another = ca.issue("another");
  const CertificateFiles expired = ca.issue("expired", "IP:127.0.0.1", -7200, -3600);
  std::ofstream(folder / "garbage.pem") << "not a certificate\n";
  const std::string missing = (folder / "missing.pem").string();
  const std::string garbage = (folder / "garbage.pem").string();

  struct Case {
    std::vector<std::string> tls;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--tls-cert", missing, "--tls-key", good.key.string()},
       "ducktrail-server: cannot read the TLS certificate " + missing + ": No such file or directory"},
      {{"--tls-cert", garbage, "--tls-key", good.key.string()},
       "ducktrail-server: the TLS certificate " + garbage + " holds no PEM certificate"},
      {{"--tls-cert", good.certificate.string(), "--tls-key", garbage},
       "ducktrail-server: the TLS key " + garbage + " holds no usable PEM private key"},
      {{"--tls-cert", good.certificate.string(), "--tls-key", another.key.string()},
       "ducktrail-server: the TLS key " + another.key.string() + " is not the key of the certificate " +
           good.certificate.string()},
      {{"--tls-cert", expired.certificate.string(), "--tls-key", expired.key.string()},
       "ducktrail-server: the TLS certificate " + expired.certificate.string() + " expired on "},
      {{"--tls-cert", good.certificate.string()}, "ducktrail-server: --tls-cert requires --tls-key"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.says);
    std::vector<std::string> arguments = test_support::server_arguments(folder / "backend.db");
    arguments.insert(arguments.end(), refused.tls.begin(), refused.tls.end());
    const std::string line = refused_line(arguments);
    EXPECT_EQ(line.rfind(refused.says, 0), 0u) << line;
  }
}

}  // namespace
}  // namespace ducktrail::server::testing
