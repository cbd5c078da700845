// A raw TCP client for the tests that must send what no HTTP library would: broken framing,
// bytes one at a time, connections from many loopback source addresses. Never raises SIGPIPE:
// a send to a connection the server closed just returns false.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ducktrail::server::testing {

// One answer as it came over the wire.
struct RawAnswer {
  int status = 0;    // 0 when the connection ended (or the guard ran out) before a whole answer
  std::string head;  // status line and header lines
  std::string body;
  std::string header(std::string_view name) const;  // "" when absent
  std::string code() const;                         // error.code of a JSON error body, else ""
};

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port` from `source` (any 127.0.0.0/8 address on Linux), or from the
  // default address when `source` is empty. Reads give up after `guard`, far beyond any
  // deadline the server under test has, so reaching it means the server never answered.
  explicit RawConnection(int port, const std::string& source = "",
                         std::chrono::milliseconds guard = std::chrono::seconds(10));
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection& operator=(RawConnection&& other) noexcept;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

  bool send_text(std::string_view text);  // false once the server has closed the connection
  // True when the server has closed (or reset) the connection; does not wait.
  bool closed_now();
  // Reads until `text` has arrived (true) or the connection ends or the guard runs out (false).
  bool receive_until(const std::string& text, std::string& received);
  // Reads until the server closes (true) or the guard runs out (false); `received` gets the bytes.
  bool closed_by_server(std::string& received);
  // Reads one whole answer (header, then a body of its Content-Length).
  RawAnswer read_answer();
  void close();

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string pending_;  // bytes read beyond the last answer
};

}  // namespace ducktrail::server::testing
