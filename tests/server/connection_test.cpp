// Connections that stop talking are closed by the server: an idle kept-alive connection after
// the keep-alive timeout, a request whose headers or body never finish after the read timeout.
// The server keeps answering everyone else meanwhile.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

// A raw TCP connection that reports whether the server closed it.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval guard{10, 0};  // far beyond the server's timeouts: reaching it means the server never closed
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  }
  ~RawConnection() { ::close(fd_); }
  bool connected() const { return connected_; }
  void send_text(const std::string& text) {
    ASSERT_EQ(::send(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  }
  // Reads until `text` has arrived (true) or the connection ends or the guard runs out (false).
  bool receive_until(const std::string& text, std::string& received) {
    char buffer[4096];
    while (received.find(text) == std::string::npos) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  // Reads until the server closes (true) or the guard runs out (false); `received` gets the bytes.
  bool closed_by_server(std::string& received) {
    char buffer[4096];
    while (true) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got == 0) return true;
      if (got < 0) return errno == ECONNRESET;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(Connections, StalledConnectionsAreClosed) {
  ServerOptions options;
  options.header_timeout = std::chrono::seconds(1);
  options.body_timeout = std::chrono::seconds(1);
  options.keep_alive_timeout = std::chrono::seconds(1);
  TestServer server(options);

  struct Stall {
    const char* what;
    std::string sent;
    const char* answer_starts;  // what the server answers before it closes, "" for nothing
  };
  const Stall stalls[] = {
      {"idle from the start", "", ""},
      {"idle after one answer", "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n", "HTTP/1.1 200"},
      {"headers never finish", "POST /v1/ducktrail/currency/add HTTP/1.1\r\nHost: t\r\nContent-", ""},
      {"body never finishes",
       "POST /v1/ducktrail/currency/add HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n{\"cur", ""},
  };
  for (const Stall& stall : stalls) {
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected()) << stall.what;
    if (!stall.sent.empty()) connection.send_text(stall.sent);
    // Others are served while this connection hangs.
    EXPECT_EQ(server.client().get("/healthz").status, 200) << stall.what;
    std::string received;
    EXPECT_TRUE(connection.closed_by_server(received)) << stall.what;
    if (*stall.answer_starts) {
      EXPECT_EQ(received.rfind(stall.answer_starts, 0), 0u) << stall.what << ": " << received;
    } else {
      // A stalled request is never answered as if it had arrived whole.
      EXPECT_EQ(received.find("HTTP/1.1 200"), std::string::npos) << stall.what << ": " << received;
    }
  }
}

TEST(Connections, StopEndsKeptAliveConnectionsAtOnce) {
  ServerOptions options;
  options.keep_alive_timeout = std::chrono::seconds(30);
  TestServer server(options);
  RawConnection connection(server.port());
  connection.send_text("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n");
  std::string received;
  ASSERT_TRUE(connection.receive_until(R"({"status":"ok"})", received)) << received;
  // Now the connection idles in its worker, which would wait out the 30 s keep-alive timeout
  // before stop() could finish; the connection's 10 s guard tells the two apart.
  std::thread stopping([&] { server.server().stop(); });
  received.clear();
  EXPECT_TRUE(connection.closed_by_server(received));
  EXPECT_TRUE(received.empty()) << received;
  stopping.join();
  EXPECT_FALSE(server.server().running());
}

}  // namespace
}  // namespace ducktrail::server::testing
