// The game against a hosted backend that speaks HTTPS itself, with its private CA given by
// --backend-ca: it logs in and loads the profile. Given another CA, it plays on without a
// session, and says once, on its output, that the backend's certificate was not accepted and why.
#include <gtest/gtest.h>

#include "game_process.h"
#include "support/server/server_process.h"
#include "support/server/test_certificates.h"

namespace {

using ducktrail::test_support::server_arguments;
using ducktrail::test_support::ServerProcess;
using ducktrail::test_support::TestCertificateAuthority;

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(HttpsBackendGame, TheGameTrustsItsBackendThroughTheGivenCaAndSaysWhyWhenItCannot) {
  test::TemporaryFolder folder;
  TestCertificateAuthority ca(folder.path(), "ca");
  TestCertificateAuthority other(folder.path(), "other-ca");
  const auto files = ca.issue("server");
  std::vector<std::string> arguments = server_arguments(folder / "backend.db");
  arguments.insert(arguments.end(),
                   {"--tls-cert", files.certificate.string(), "--tls-key", files.key.string()});
  ServerProcess server(arguments);
  const int port = server.wait_until_listening();
  ASSERT_GT(port, 0) << server.standard_error();
  const std::string url = "https://127.0.0.1:" + std::to_string(port);

  const test::GameRun trusted = test::run_game(
      {"--headless", "--frames", "240", "--backend-url", url, "--backend-ca", ca.certificate().string(),
       "--device-id", "e2e-https-device", "--data-dir", (folder / "trusted").string()},
      folder.path());
  ASSERT_EQ(trusted.exit_code, 0) << trusted.output;
  EXPECT_TRUE(test::log_contains(trusted.state, "Login Success.")) << trusted.state["log"];
  EXPECT_TRUE(test::log_contains(trusted.state, "Coins = 0")) << trusted.state["log"];

  const test::GameRun refused = test::run_game(
      {"--headless", "--frames", "240", "--backend-url", url, "--backend-ca", other.certificate().string(),
       "--device-id", "e2e-https-device", "--data-dir", (folder / "refused").string()},
      folder.path());
  ASSERT_EQ(refused.exit_code, 0) << refused.output;
  EXPECT_FALSE(test::log_contains(refused.state, "Login Success."));
  const std::string says =
      "backend: /login/device failed (the certificate of " + url +
      " was not accepted: unable to get local issuer certificate (not signed by the CA of " +
      other.certificate().string() + ")); trying again in";
  EXPECT_EQ(occurrences(refused.output, says), 1u) << refused.output;
  EXPECT_EQ(server.stop(), 0) << server.standard_error();
}

}  // namespace
