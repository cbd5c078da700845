// Blocking loopback sockets with poll() deadlines; answers read with a minimal header parser.
#include "wire_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace fuzz_wire {
namespace {

// Stops reading an answer stream past this size: nothing the server sends is that long.
constexpr size_t kMaxReceived = 1 << 20;
// How long to wait for the first answer to an input, how long a pause ends its answers, how
// long a silence ends the exchange after the probe, and the most any exchange may take.
constexpr std::chrono::milliseconds kFirstAnswer{10};
constexpr std::chrono::milliseconds kPause{2};
constexpr std::chrono::milliseconds kQuiet{10};
constexpr std::chrono::milliseconds kWholeExchange{3000};

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  return ::poll(&entry, 1, remaining_ms(deadline)) > 0;
}

// False when the server stopped taking bytes (it may answer and close before reading an
// oversized body); what it answered is still read.
bool send_all(int fd, const std::string& bytes, std::chrono::steady_clock::time_point deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (!wait_for(fd, POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return sent == bytes.size();
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Appends what arrives within `wait` (one read); false once the connection is closed or broken.
bool receive(int fd, std::string& received, std::chrono::milliseconds wait,
             std::chrono::steady_clock::time_point deadline) {
  if (received.size() >= kMaxReceived) return false;
  if (!wait_for(fd, POLLIN, std::min(deadline, std::chrono::steady_clock::now() + wait))) return true;
  char buffer[16384];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  received.append(buffer, static_cast<size_t>(n));
  return true;
}

// Reads until nothing arrives for `pause`; false once the connection is closed or broken.
bool receive_while_arriving(int fd, std::string& received, std::chrono::milliseconds pause,
                            std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    const size_t before = received.size();
    if (!receive(fd, received, pause, deadline)) return false;
    if (received.size() == before) return true;
  }
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string exchange(int port, const std::string& request, const std::string& closing_probe, bool* connected,
                     int* connect_error) {
  const auto deadline = std::chrono::steady_clock::now() + kWholeExchange;
  if (connected) *connected = false;
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const linger reset_on_close{1, 0};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &reset_on_close, sizeof reset_on_close);
  if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (connect_error) *connect_error = errno;
    return {};
  }
  if (connected) *connected = true;

  std::string received;
  if (!send_all(socket.fd(), request, deadline)) return received;
  // Until the first byte of an answer (none comes for an unfinished request), then until a pause.
  bool open = receive(socket.fd(), received, kFirstAnswer, deadline);
  if (open && !received.empty()) open = receive_while_arriving(socket.fd(), received, kPause, deadline);
  if (open && send_all(socket.fd(), closing_probe, deadline))
    receive_while_arriving(socket.fd(), received, kQuiet, deadline);
  return received;
}

std::vector<Answer> read_answers(const std::string& bytes) {
  std::vector<Answer> answers;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t head_end = bytes.find("\r\n\r\n", at);
    if (head_end == std::string::npos || bytes.compare(at, 5, "HTTP/") != 0) break;
    const size_t space = bytes.find(' ', at);
    if (space == std::string::npos || space > head_end || space + 4 > bytes.size()) break;
    Answer answer;
    answer.status = std::atoi(bytes.substr(space + 1, 3).c_str());
    bool has_length = false;
    size_t length = 0;
    size_t line = bytes.find("\r\n", at) + 2;
    while (line < head_end) {
      const size_t line_end = bytes.find("\r\n", line);
      const std::string header = bytes.substr(line, line_end - line);
      const size_t colon = header.find(':');
      if (colon != std::string::npos) {
        const std::string name = lower(header.substr(0, colon));
        std::string value = header.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "content-length") {
          has_length = true;
          length = std::strtoull(value.c_str(), nullptr, 10);
        } else if (name == "content-type") {
          answer.content_type = lower(value);
        } else if (name == "content-encoding") {
          answer.content_encoding = lower(value);
        } else if (name == "content-range") {
          answer.partial = true;
        }
      }
      line = line_end + 2;
    }
    at = head_end + 4;
    const bool bodiless = answer.status < 200 || answer.status == 204 || answer.status == 304;
    if (!bodiless) {
      if (!has_length || length > bytes.size() - at) break;
      answer.body = bytes.substr(at, length);
      at += length;
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

}  // namespace fuzz_wire
