// Connections that stop talking are closed by the server: an idle kept-alive connection after
// the keep-alive timeout, a request whose header or body never finishes at the deadline for the
// whole header or body, however steadily its bytes trickle in. The server keeps answering
// everyone else meanwhile. A client that sends requests without waiting for the answers gets
// each answered, in order, however many arrive at once.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "raw_connection.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

TEST(Connections, StalledConnectionsAreClosed) {
  ServerOptions options;
  options.header_timeout = std::chrono::milliseconds(300);
  options.body_timeout = std::chrono::milliseconds(300);
  options.keep_alive_timeout = std::chrono::milliseconds(300);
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
  // All four stall at once, each on its own connection, so their timeouts run out together.
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (const Stall& stall : stalls) {
    connections.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(connections.back()->connected()) << stall.what;
    if (!stall.sent.empty()) {
      ASSERT_TRUE(connections.back()->send_text(stall.sent)) << stall.what;
    }
  }
  // Others are served while these connections hang.
  EXPECT_EQ(server.client().get("/healthz").status, 200);
  for (std::size_t i = 0; i < std::size(stalls); ++i) {
    const Stall& stall = stalls[i];
    std::string received;
    EXPECT_TRUE(connections[i]->closed_by_server(received)) << stall.what;
    if (*stall.answer_starts) {
      EXPECT_EQ(received.rfind(stall.answer_starts, 0), 0u) << stall.what << ": " << received;
    } else {
      // A stalled request is never answered as if it had arrived whole.
      EXPECT_EQ(received.find("HTTP/1.1 200"), std::string::npos) << stall.what << ": " << received;
    }
  }
}

TEST(Connections, TricklingRequestsAreCutAtTheWholeRequestDeadline) {
  ServerOptions options;
  options.header_timeout = std::chrono::milliseconds(300);
  options.body_timeout = std::chrono::milliseconds(300);
  options.keep_alive_timeout = std::chrono::seconds(10);
  TestServer server(options);
  Client player = server.player("trickle-device");
  const std::string add = "POST /v1/ducktrail/currency/add HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " +
                          player.ticket() + "\r\n";
  struct Trickle {
    const char* what;
    std::string start;  // then one byte every 25 ms, which alone would never end the request
    int sent = 0;
    bool closed = false;
    std::string received;
  };
  Trickle trickles[] = {
      {"header", add + "X-Padding: ", 0, false, {}},
      {"body",
       add + "Content-Length: 1000\r\n\r\n{\"currency\":\"CO\",\"amount\":5,\"padding\":\"",
       0,
       false,
       {}},
  };
  constexpr int most = 400;  // ten seconds of bytes: a server that waits per read waits for all of them
  std::vector<std::thread> clients;
  for (Trickle& trickle : trickles) {
    clients.emplace_back([&server, &trickle] {
      RawConnection connection(server.port());
      if (!connection.send_text(trickle.start)) return;
      while (trickle.sent < most && !connection.closed_now() && connection.send_text("x")) {
        ++trickle.sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      trickle.closed = connection.closed_by_server(trickle.received);
    });
  }
  EXPECT_EQ(server.client().get("/healthz").status, 200);
  for (auto& client : clients) client.join();
  for (const Trickle& trickle : trickles) {
    EXPECT_LT(trickle.sent, most) << trickle.what << ": the server waited for the whole trickle";
    EXPECT_TRUE(trickle.closed) << trickle.what;
    EXPECT_EQ(trickle.received.find("HTTP/1.1 200"), std::string::npos) << trickle.what;
  }
  EXPECT_EQ(player.get(Client::route("inventory")).json["balances"]["CO"], 0);
}

TEST(Connections, StopEndsKeptAliveConnectionsAtOnce) {
  ServerOptions options;
  options.keep_alive_timeout = std::chrono::seconds(30);
  TestServer server(options);
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send_text("GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n"));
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

TEST(Connections, PipelinedRequestsAreAnsweredInOrder) {
  TestServer server;
  Client player = server.player("pipelining-device");
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";
  const std::string inventory = "GET /v1/ducktrail/inventory HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " +
                                player.ticket() + "\r\n\r\n";
  // A handler's answer, then a long run of answers the I/O thread makes itself (each ready as
  // soon as the one before has gone), then a handler's again, and the last closes.
  constexpr int run = 20000;
  std::string stream = inventory;
  for (int i = 0; i < run; ++i) stream += health;
  stream += inventory + "GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";

  RawConnection connection(server.port());
  ASSERT_TRUE(connection.connected());
  bool sent = false;
  std::thread sending([&] { sent = connection.send_text(stream); });  // while the answers are read
  auto expect_inventory = [&](const char* which) {
    const RawAnswer answer = connection.read_answer();
    EXPECT_EQ(answer.status, 200) << which << "\n" << answer.head;
    EXPECT_NE(answer.body.find("\"balances\""), std::string::npos) << which << ": " << answer.body;
  };
  expect_inventory("first");
  int healthy = 0;
  for (int i = 0; i < run; ++i) {
    const RawAnswer answer = connection.read_answer();
    if (answer.status != 200 || answer.body != R"({"status":"ok"})") {
      ADD_FAILURE() << "answer " << i << " of the run: " << answer.head << "\n" << answer.body;
      break;
    }
    ++healthy;
  }
  EXPECT_EQ(healthy, run);
  expect_inventory("after the run");
  const RawAnswer last = connection.read_answer();
  EXPECT_EQ(last.status, 200) << last.head;
  EXPECT_EQ(last.header("Connection"), "close");
  sending.join();
  EXPECT_TRUE(sent);
}

}  // namespace
}  // namespace ducktrail::server::testing
