// Request framings that a hostile or broken client sends to slip a body past the size limit or
// to make two parsers disagree on where a request ends. Each is refused with its status and code
// before anything is applied; a well-formed chunked body of the same route still is.
#include <gtest/gtest.h>

#include "raw_connection.h"
#include "test_support.h"

namespace ducktrail::server::testing {
namespace {

std::string chunked(const std::string& body, std::size_t chunk_size) {
  std::string text;
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += chunk_size) {
    const std::string chunk = body.substr(at, chunk_size);
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    text += size + chunk + "\r\n";
  }
  return text + "0\r\n\r\n";
}

// {"currency":"CO","amount":5} compressed: a server that inflated it would apply it.
const std::string gzip_add(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\x2e\x2d\x2a\x4a\xcd\x4b\xae\x54\xb2\x52\x72\xf6\x57"
    "\xd2\x51\x4a\xcc\xcd\x2f\xcd\x2b\x51\xb2\x32\xad\x05\x00\x1d\xda\xf7\xba\x1c\x00\x00\x00",
    48);
const std::string deflate_add(
    "\x78\x9c\xab\x56\x4a\x2e\x2d\x2a\x4a\xcd\x4b\xae\x54\xb2\x52\x72\xf6\x57\xd2\x51\x4a\xcc\xcd\x2f\xcd\x2b"
    "\x51\xb2\x32\xad\x05\x00\x89\x16\x09\x2b",
    36);

struct Framing {
  const char* what;
  std::string headers;  // after the request line, Host and Authorization; ends with the blank line
  std::string body;     // sent after the headers, unless the answer must come without it
  bool answer_before_body;
  int status;
  const char* code;
};

TEST(HostileRequests, FramingsAreRefusedAndApplyNothing) {
  ServerOptions options;
  // A server that waited for a body it will refuse would be caught by the client's guard.
  options.body_timeout = std::chrono::seconds(60);
  TestServer server(options);
  Client player = server.player("framing-device");
  const std::string add = R"({"currency":"CO","amount":5})";
  const std::string large =
      R"({"currency":"CO","amount":5,"padding":")" + std::string(70 * 1024, 'x') + "\"}";
  const std::string length = "Content-Length: " + std::to_string(add.size()) + "\r\n";

  const Framing framings[] = {
      {"chunked body over the limit, in small chunks", "Transfer-Encoding: chunked\r\n\r\n",
       chunked(large, 1000), false, 413, "body_too_large"},
      {"one chunk declared over the limit", "Transfer-Encoding: chunked\r\n\r\n100000\r\n", add, true, 413,
       "body_too_large"},
      {"Content-Length of 1 GB", "Content-Length: 1073741824\r\n\r\n", add, true, 413, "body_too_large"},
      {"Content-Length over the limit, asking to continue",
       "Content-Length: 1000000\r\nExpect: 100-continue\r\n\r\n", add, true, 413, "body_too_large"},
      {"gzip body", "Content-Encoding: gzip\r\nContent-Length: 48\r\n\r\n", gzip_add, false, 415,
       "unsupported_encoding"},
      {"deflate body", "Content-Encoding: deflate\r\nContent-Length: 36\r\n\r\n", deflate_add, false, 415,
       "unsupported_encoding"},
      {"gzip body, then identity",
       "Content-Encoding: gzip\r\nContent-Encoding: identity\r\nContent-Length: 48\r\n\r\n", gzip_add, false,
       415, "unsupported_encoding"},
      {"gzip transfer coding", "Transfer-Encoding: gzip, chunked\r\n\r\n", chunked(gzip_add, 16), false, 415,
       "unsupported_encoding"},
      {"transfer coding without chunked", "Transfer-Encoding: gzip\r\n\r\n", gzip_add, false, 400,
       "bad_request"},
      {"two equal Content-Lengths", length + length + "\r\n", add, false, 400, "bad_request"},
      {"two different Content-Lengths", length + "Content-Length: 5\r\n\r\n", add, false, 400, "bad_request"},
      {"a list as Content-Length", "Content-Length: 28, 28\r\n\r\n", add, false, 400, "bad_request"},
      {"Content-Length, then chunked", length + "Transfer-Encoding: chunked\r\n\r\n", chunked(add, 8), false,
       400, "bad_request"},
      {"chunked, then Content-Length", "Transfer-Encoding: chunked\r\n" + length + "\r\n", chunked(add, 8),
       false, 400, "bad_request"},
      {"Content-Length with another transfer coding", length + "Transfer-Encoding: gzip\r\n\r\n", add, false,
       400, "bad_request"},
  };
  for (const Framing& framing : framings) {
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.connected()) << framing.what;
    const std::string head = "POST /v1/ducktrail/currency/add HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " +
                             player.ticket() + "\r\n" + framing.headers;
    ASSERT_TRUE(connection.send_text(head)) << framing.what;
    if (!framing.answer_before_body) connection.send_text(framing.body);
    const RawAnswer answer = connection.read_answer();
    EXPECT_EQ(answer.status, framing.status) << framing.what << ":\n" << answer.head;
    EXPECT_EQ(answer.code(), framing.code) << framing.what << ": " << answer.body;
    EXPECT_EQ(answer.header("Connection"), "close") << framing.what;
    std::string rest;
    EXPECT_TRUE(connection.closed_by_server(rest)) << framing.what;
  }
  EXPECT_EQ(player.get(Client::route("inventory")).json["balances"]["CO"], 0);

  // The same route takes a chunked body within the limit, however finely it is cut.
  RawConnection connection(server.port());
  ASSERT_TRUE(
      connection.send_text("POST /v1/ducktrail/currency/add HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " +
                           player.ticket() + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(add, 3)));
  const RawAnswer answer = connection.read_answer();
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(player.get(Client::route("inventory")).json["balances"]["CO"], 5);
}

}  // namespace
}  // namespace ducktrail::server::testing
