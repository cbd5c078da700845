// Raw HTTP/1.1 over a loopback socket for the server's wire harness: send bytes as they are,
// collect what comes back, and split it into answers by their Content-Length. Speaks only the
// wire, so it does not depend on how the server's HTTP layer is built.
#pragma once

#include <string>
#include <vector>

namespace fuzz_wire {

// Opens a connection to 127.0.0.1:port, sends `request`, reads until the server pauses, then
// sends `closing_probe` (a complete request that asks to close) and reads until the server
// closes the connection or goes quiet. Returns every byte received, empty when the connection
// cannot be made (`connected` says which). The probe goes in its own write, after the answers
// to `request`: a server may not look at pipelined bytes it has already buffered until new
// bytes arrive, and may drop a request whose client half-closed the connection, so neither
// pipelining nor a half-close can end the exchange. The connection ends with a reset, so that
// tens of thousands of them leave no TIME_WAIT entries to run the loopback ports out.
// On a failed connection, `connect_error` gets the errno.
std::string exchange(int port, const std::string& request, const std::string& closing_probe,
                     bool* connected = nullptr, int* connect_error = nullptr);

struct Answer {
  int status = 0;
  std::string content_type;      // lower case, parameters kept
  std::string content_encoding;  // lower case; a compressed body is left as it came
  bool partial = false;          // a Content-Range header: the body is a part of the answer
  std::string body;
};

// The answers at the front of `bytes`. Stops at the first one that cannot be read by its
// Content-Length (a chunked or truncated answer, or bytes that are not an answer); 1xx, 204 and
// 304 answers have no body.
std::vector<Answer> read_answers(const std::string& bytes);

}  // namespace fuzz_wire
