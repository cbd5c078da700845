// Caps on open connections: per client address and in all, each refusing the one connection too
// many with 503 and Retry-After while the others are served; and the client address behind a
// trusted proxy taken from the last X-Forwarded-For hop, from that proxy only.
#include <gtest/gtest.h>

#include <thread>

#include "raw_connection.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

// Opens a connection from `source` and asks for /healthz on it; the answer says whether the
// connection was let in (200) or refused (503 too_many_connections).
struct Probe {
  RawConnection connection;
  RawAnswer answer;
};

Probe probe(int port, const std::string& source, const std::string& extra_headers = "") {
  Probe opened{RawConnection(port, source), {}};
  opened.connection.send_text("GET /healthz HTTP/1.1\r\nHost: t\r\n" + extra_headers + "\r\n");
  opened.answer = opened.connection.read_answer();
  return opened;
}

void expect_refused(const RawAnswer& answer, const std::string& what) {
  EXPECT_EQ(answer.status, 503) << what << ":\n" << answer.head;
  EXPECT_EQ(answer.code(), "too_many_connections") << what;
  EXPECT_EQ(answer.header("Retry-After"), "1") << what;
}

TEST(ConnectionLimits, PerAddressAndTotalCapsRefuseTheExtraConnection) {
  ServerOptions options;
  options.max_connections_per_address = 2;
  options.max_connections = 4;
  TestServer server(options);
  const int port = server.port();

  std::vector<Probe> open;
  open.push_back(probe(port, "127.0.0.2"));
  open.push_back(probe(port, "127.0.0.2"));
  for (const Probe& admitted : open) ASSERT_EQ(admitted.answer.status, 200);
  expect_refused(probe(port, "127.0.0.2").answer, "third from one address");

  open.push_back(probe(port, "127.0.0.3"));
  open.push_back(probe(port, "127.0.0.4"));
  EXPECT_EQ(open[2].answer.status, 200);
  EXPECT_EQ(open[3].answer.status, 200);
  expect_refused(probe(port, "127.0.0.5").answer, "fifth in all");

  // A closed connection gives its place back (once the server has seen it close).
  open.erase(open.begin());
  int status = 0;
  for (int attempt = 0; attempt < 200 && status != 200; ++attempt) {
    status = probe(port, "127.0.0.2").answer.status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(status, 200);
}

TEST(ConnectionLimits, ForwardedForNamesTheClientOnlyFromATrustedProxy) {
  ServerOptions options;
  options.max_connections_per_address = 1;
  options.trusted_proxies = {"127.0.0.9"};
  TestServer server(options);
  const int port = server.port();
  const std::string proxy = "127.0.0.9";

  // Through the proxy, every client has its own share, keyed on the hop the proxy added.
  std::vector<Probe> open;
  open.push_back(probe(port, proxy, "X-Forwarded-For: 203.0.113.1\r\n"));
  open.push_back(probe(port, proxy, "X-Forwarded-For: 198.51.100.7, 203.0.113.2\r\n"));
  open.push_back(probe(port, proxy, "X-Forwarded-For: 203.0.113.1\r\nX-Forwarded-For: 192.0.2.50\r\n"));
  for (const Probe& admitted : open) EXPECT_EQ(admitted.answer.status, 200) << admitted.answer.body;
  expect_refused(probe(port, proxy, "X-Forwarded-For: 203.0.113.2\r\n").answer, "second of one client");
  // A hop the client wrote itself, ahead of the proxy's, names nobody.
  expect_refused(probe(port, proxy, "X-Forwarded-For: 192.0.2.99, 203.0.113.1\r\n").answer,
                 "second of one client behind a forged hop");

  // From any other peer the header is the client's own word, and the peer address counts.
  open.push_back(probe(port, "127.0.0.10", "X-Forwarded-For: 192.0.2.1\r\n"));
  EXPECT_EQ(open.back().answer.status, 200);
  expect_refused(probe(port, "127.0.0.10", "X-Forwarded-For: 192.0.2.2\r\n").answer,
                 "second from an untrusted peer");
}

}  // namespace
}  // namespace ducktrail::server::testing
