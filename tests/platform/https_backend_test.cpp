// The HTTP backend client against the real server speaking HTTPS itself: trusted through the
// private CA it is given, it logs in, writes and reads; a certificate it cannot trust, one made
// out to another host and a CA file it cannot load each fail the login in transport with one
// message that says which, which a read made meanwhile reports.
#include <gtest/gtest.h>

#include <fstream>

#include "backend_fixture.h"
#include "platform/backend/http_backend_client.h"
#include "support/server/test_certificates.h"
#include "support/server/test_server.h"

namespace platform_test {
namespace {

using namespace std::chrono_literals;
using ducktrail::test_support::CertificateFiles;
using ducktrail::test_support::TemporaryFolder;
using ducktrail::test_support::TestCertificateAuthority;
using ducktrail::test_support::TestServer;
using platform::CurrencyResult;
using platform::HttpBackendSettings;
using platform::Inventory;
using platform::LeaderboardEntry;
using platform::LoginResult;

ducktrail::server::ServerOptions tls_options(const CertificateFiles& files) {
  ducktrail::server::ServerOptions options;
  options.tls_certificate_file = files.certificate.string();
  options.tls_key_file = files.key.string();
  return options;
}

// Every client gets a CA file of its own choosing, so a test decides what is trusted per client.
// The 20 ms backoff keeps the wait between tries short, which matters in the refused cases, where
// the login goes on retrying.
std::unique_ptr<platform::HttpBackendClient> client_for(engine::MainThreadQueue& queue,
                                                        const std::string& url,
                                                        const std::filesystem::path& ca) {
  HttpBackendSettings settings = settings_for(url);
  settings.ca_cert_path = ca.string();
  settings.retry_backoff = 20ms;
  return http_client(queue, settings);
}

TEST(HttpsBackend, TheClientTrustsTheServerThroughItsPrivateCa) {
  // The folder is declared first and so destroyed last: the certificate and key files outlive the
  // server and the client that are given their paths.
  TemporaryFolder folder;
  TestCertificateAuthority ca(folder.path(), "ca");
  TestServer server(tls_options(ca.issue("server")));
  engine::MainThreadQueue queue;
  auto client = client_for(queue, server.base_url(), ca.certificate());

  Outcome<LoginResult> login;
  client->login_with_device("https-device-0001", true, login.ok(), login.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return login.done(); }));
  // The error is looked at before it is dereferenced because this can also fail without one, for
  // instance if the success callback ran twice.
  ASSERT_EQ(login.successes, 1) << (login.error ? platform::error_report(*login.error) : "");
  Outcome<CurrencyResult> added;
  client->add_currency("CO", 9, added.ok(), added.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return added.done(); }));
  ASSERT_TRUE(added.value) << platform::error_report(*added.error);
  // 9 is exactly the sum added, so the account must have started with no CO. Each call is finished
  // before the next begins, which lets the inventory below count on this balance.
  EXPECT_EQ(added.value->balance, 9);
  Outcome<Inventory> inventory;
  client->get_inventory(inventory.ok(), inventory.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return inventory.done(); }));
  ASSERT_TRUE(inventory.value);
  EXPECT_EQ(inventory.value->balances.at("CO"), 9);
  Outcome<std::vector<LeaderboardEntry>> board;  // a GET with a query string
  client->get_leaderboard("ducks", 0, 20, board.ok(), board.fail());
  ASSERT_TRUE(pump_until(queue, [&] { return board.done(); }));
  // This test posts no score, so only a successful answer is asked for; an empty board passes too.
  EXPECT_TRUE(board.value);
}

TEST(HttpsBackend, ACertificateTheClientCannotTrustFailsTheLoginWithTheReason) {
  TemporaryFolder folder;
  TestCertificateAuthority ca(folder.path(), "ca");
  TestCertificateAuthority other(folder.path(), "other-ca");
  TestServer server(tls_options(ca.issue("server")));
  // Signed by the same CA that its client will trust, so the chain is good and only the host name
  // can be the reason for refusal.
  TestServer elsewhere(tls_options(ca.issue("elsewhere", "DNS:backend.example")));
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a client reads it.
  std::ofstream(folder / "not-a-ca.pem") << "not a certificate\n";

  struct Case {
    std::string url;
    std::filesystem::path ca;
    std::string says;
  };
  const std::vector<Case> cases = {
      {server.base_url(), other.certificate(),
       "the certificate of " + server.base_url() +
           " was not accepted: unable to get local issuer certificate (not signed by the CA of " +
           other.certificate().string() + ")"},
      {elsewhere.base_url(), ca.certificate(),
       "the certificate of " + elsewhere.base_url() + " was not accepted: it is not made out to that host"},
      {server.base_url(), folder / "not-a-ca.pem",
       "the CA certificates of " + (folder / "not-a-ca.pem").string() + " could not be loaded"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.says);
    // A fresh queue and client for each case keep one case's retries and reason out of the next.
    // The client is destroyed before the queue it was given.
    engine::MainThreadQueue queue;
    auto client = client_for(queue, refused.url, refused.ca);
    Outcome<LoginResult> login;
    client->login_with_device("https-device-0002", true, login.ok(), login.fail());
    // The login calls neither callback here, so the test waits for the retrying state instead. By
    // then a try has failed and there is a reason for the read to report.
    ASSERT_TRUE(pump_until(queue, [&] { return client->pending_writes().retrying; }));
    Outcome<Inventory> read;
    client->get_inventory(read.ok(), read.fail());
    ASSERT_TRUE(pump_until(queue, [&] { return read.done(); }));
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->code, "not_logged_in");
    // The reason must stand whole inside parentheses. In the first case it ends with a parenthesis
    // itself, so the text looked for ends in two.
    EXPECT_NE(read.error->message.find("(" + refused.says + ")"), std::string::npos) << read.error->message;
    EXPECT_FALSE(login.done()) << "the login is tried again: the server's certificate may be put right";
  }
}

}  // namespace
}  // namespace platform_test
