// Blocking sockets with a receive timeout as the guard; answers parsed just enough to check
// status, headers and a Content-Length body.
#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "server/http_message.h"

namespace ducktrail::server::testing {

// Starts at the first CRLF, so the status line is never searched. Names are compared with iequals,
// the first match wins, and only leading spaces are stripped from its value.
std::string RawAnswer::header(std::string_view name) const {
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos && line + 2 < head.size()) {
    const std::size_t start = line + 2;
    const std::size_t end = head.find("\r\n", start);
    // The last header line has no CRLF of its own, because read_answer() cuts the head off before
    // the blank line; it then runs to the end of the head.
    const std::string_view text(head.data() + start, (end == std::string::npos ? head.size() : end) - start);
    const auto colon = text.find(':');
    if (colon != std::string_view::npos && iequals(text.substr(0, colon), name)) {
      std::string_view value = text.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    line = end;
  }
  return "";
}

std::string RawAnswer::code() const {
  // With exceptions turned off, a body that isn't JSON parses to a discarded value, which is not
  // an object and so gives "".
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains("error")) return "";
  return json["error"].value("code", "");
}

RawConnection::RawConnection(int port, const std::string& source, std::chrono::milliseconds guard)
    : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  if (!source.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    // The local port stays 0, so the kernel picks one. After a failed bind connected_ is still
    // false, and the destructor closes the socket.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(guard).count();
  // A timeval wants its microseconds below one million, hence the split: a guard of 1500 ms
  // becomes 1 s and 500000 us. It is set after connect(), so it bounds sends and receives only.
  timeval timeout{static_cast<time_t>(micros / 1000000), static_cast<suseconds_t>(micros % 1000000)};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

RawConnection::RawConnection(RawConnection&& other) noexcept
    : fd_(other.fd_), connected_(other.connected_), pending_(std::move(other.pending_)) {
  // Each descriptor has one owner: without the -1, the destructor of `other` would close the
  // socket that now belongs here.
  other.fd_ = -1;
  other.connected_ = false;
}

RawConnection& RawConnection::operator=(RawConnection&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if it were overwritten unclosed.
    close();
    fd_ = other.fd_;
    connected_ = other.connected_;
    pending_ = std::move(other.pending_);
    other.fd_ = -1;
    other.connected_ = false;
  }
  return *this;
}

RawConnection::~RawConnection() { close(); }

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = false;
}

bool RawConnection::send_text(std::string_view text) {
  while (!text.empty()) {
    // send() may take only part of the text, so the loop goes on with the rest. MSG_NOSIGNAL turns
    // a SIGPIPE into an error return.
    const ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawConnection::closed_now() {
  pollfd ready{fd_, POLLIN, 0};
  if (::poll(&ready, 1, 0) <= 0) return false;
  if (ready.revents & (POLLHUP | POLLERR)) return true;
  char buffer[4096];
  while (true) {  // an answer may have come just before the end
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      // Kept for the next reading call, so that checking for the end loses no answer bytes.
      pending_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    // 0 is an orderly close; EAGAIN means the connection is open with nothing more to read.
    return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

bool RawConnection::receive_until(const std::string& text, std::string& received) {
  // Leftovers of an earlier read come first, as `text` may already be among them. Bytes that
  // arrive behind `text` stay in `received` and don't return to pending_.
  received += pending_;
  pending_.clear();
  char buffer[4096];
  while (received.find(text) == std::string::npos) {
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

bool RawConnection::closed_by_server(std::string& received) {
  received += pending_;
  pending_.clear();
  char buffer[4096];
  while (true) {
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got == 0) return true;
    // A guard that ran out fails with EAGAIN and gives false; a reset counts as closed.
    if (got < 0) return errno == ECONNRESET;
    received.append(buffer, static_cast<std::size_t>(got));
  }
}

RawAnswer RawConnection::read_answer() {
  RawAnswer answer;
  std::string text = std::move(pending_);
  pending_.clear();
  char buffer[16384];
  auto read_more = [&] {
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    return got > 0;
  };
  std::size_t head_end;
  while ((head_end = text.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more()) return answer;
  }
  answer.head = text.substr(0, head_end);
  const std::string length = answer.header("Content-Length");
  const std::size_t body_size = length.empty() ? 0 : std::stoul(length);
  // The 4 is the blank line's CRLFCRLF. With a head of 80 bytes and a Content-Length of 5, 89
  // bytes are needed, and anything from offset 89 on is kept in pending_ for the next answer.
  while (text.size() < head_end + 4 + body_size) {
    if (!read_more()) return answer;
  }
  answer.body = text.substr(head_end + 4, body_size);
  pending_ = text.substr(head_end + 4 + body_size);
  // Set last, so an answer cut short keeps status 0. The prefix is 9 characters long, and atoi
  // stops at the space after the digits.
  if (answer.head.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(answer.head.c_str() + 9);
  return answer;
}

}  // namespace ducktrail::server::testing
