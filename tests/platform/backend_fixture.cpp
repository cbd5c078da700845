// The backend client tests' server, proxy and pumping helpers (see backend_fixture.h).
#include "backend_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace platform_test {

// ---- The server -------------------------------------------------------------------------------

namespace {

// BackendServer runs the server with these options, and TestProxy stands between it and a client
// on a loopback port of its own. One thread accepts, and a thread per connection reads requests,
// records them in seen_, forwards them and then passes on, replaces, delays or cuts the answer.
// mutex_ guards the record and the switches that tests set, while changed_ wakes threads that wait
// on a hold, a delay or the shutdown. The pumping helpers run or watch the queue on which a
// client's answers arrive.
ducktrail::server::ServerOptions backend_options(std::chrono::milliseconds session_lifetime) {
  ducktrail::server::ServerOptions options;
  options.session_lifetime = session_lifetime;
  options.handler_threads = 32;
  options.durability = ducktrail::server::Durability::normal;
  return options;
}

}  // namespace

BackendServer::BackendServer(std::chrono::milliseconds session_lifetime)
    : TestServer(backend_options(session_lifetime)) {}

platform::HttpBackendSettings settings_for(const std::string& url) {
  platform::HttpBackendSettings settings;
  settings.base_url = url;
  // The title id becomes part of the request path, as in "/v1/ducktrail/...".
  settings.title_id = "ducktrail";
  return settings;
}

std::unique_ptr<platform::HttpBackendClient> http_client(engine::MainThreadQueue& tasks,
                                                         const platform::HttpBackendSettings& settings) {
  auto created = platform::HttpBackendClient::create(tasks, settings);
  // Throws instead of returning null, so unusable settings end the test here and not at its first
  // call.
  if (!created) throw std::runtime_error("http client: " + created.error().message);
  return std::move(*created);
}

namespace {

int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, so tests running side by side do not collide;
  // getsockname below reads the number back.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("test proxy: cannot listen on loopback");
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

bool send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, so the loop continues from `sent`. MSG_NOSIGNAL turns a
    // closed peer into an error return; without it SIGPIPE could end the whole test process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads one HTTP message (headers and a Content-Length body) from `fd` into `message`, keeping
// bytes past its end in `rest`. False on EOF or error before a whole message.
bool read_message(int fd, std::string& rest, std::string& message) {
  char buffer[8192];
  for (;;) {
    // The kept bytes are searched before any recv, because a whole message may already be there
    // and waiting for more could block.
    const auto header_end = rest.find("\r\n\r\n");
    if (header_end != std::string::npos) {
      size_t body_length = 0;
      std::string headers = rest.substr(0, header_end);
      for (auto& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const auto at = headers.find("\r\ncontent-length:");
      // 17 is the length of "\r\ncontent-length:". The leading line break ties the match to the
      // start of a header line; without the header the body counts as empty.
      if (at != std::string::npos) body_length = std::stoul(headers.substr(at + 17));
      // With the headers ending at 100 and a body of 20 bytes, the message is 100 + 4 + 20 = 124
      // bytes long.
      const size_t total = header_end + 4 + body_length;
      if (rest.size() >= total) {
        message = rest.substr(0, total);
        rest.erase(0, total);
        return true;
      }
    }
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    rest.append(buffer, static_cast<size_t>(n));
  }
}

// `name` must be given in lower case, since only the message is lowered for the search. The value
// is cut from the original text and keeps its case; a missing header gives "".
std::string header_value(const std::string& message, const std::string& name) {
  std::string lower = message.substr(0, message.find("\r\n\r\n"));
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\n" + name + ":");
  if (at == std::string::npos) return "";
  const auto start = message.find_first_not_of(' ', at + 3 + name.size());
  return message.substr(start, message.find("\r\n", start) - start);
}

}  // namespace

// Gets its number by opening a listener and closing it again, so connecting there is refused as
// long as nothing else takes the port.
int closed_port() {
  int port = 0;
  const int fd = listen_on_loopback(port);
  ::close(fd);
  return port;
}

// ---- Proxy ------------------------------------------------------------------------------------

TestProxy::TestProxy(int upstream_port) : upstream_port_(upstream_port) {
  // Listening starts before the thread does, so a client that connects right after construction
  // waits in the backlog instead of being refused.
  listener_ = listen_on_loopback(port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

TestProxy::~TestProxy() {
  // Set before anything is woken, so that threads returning from accept, recv or a wait see it and
  // leave.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  {
    // Taking the lock after setting the flag also means a waiter has either seen the flag or is
    // already asleep when notify_all comes, so no wake-up is lost.
    std::lock_guard lock(mutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  // Joined first because this thread is the one that adds to connections_; after it the list is
  // final. Descriptors are closed after all the joins, so no number is reused while a thread still
  // reads from it.
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  for (int fd : sockets_) ::close(fd);
  ::close(listener_);
}

void TestProxy::set_silent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void TestProxy::hold(const std::string& path_part) {
  std::lock_guard lock(mutex_);
  // Matched as a substring of the path; an empty part means nothing is held.
  hold_part_ = path_part;
}

void TestProxy::release() {
  {
    std::lock_guard lock(mutex_);
    hold_part_.clear();
  }
  changed_.notify_all();
}

void TestProxy::cut_after_answer(const std::string& path_part, int count) {
  std::lock_guard lock(mutex_);
  cut_part_ = path_part;
  cut_count_ = count;
}

void TestProxy::fail_every_other(int status, const std::string& retry_after) {
  std::lock_guard lock(mutex_);
  fail_status_ = status;
  fail_retry_after_ = retry_after;
  // Starting again from 0 makes the next answer a failing one: counts 0, 2, 4 fail and 1, 3, 5
  // pass.
  fail_counter_ = 0;
}

void TestProxy::delay_answers(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

std::vector<TestProxy::Seen> TestProxy::seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

size_t TestProxy::count_seen(const std::string& path_part) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& request : seen_) n += request.path.find(path_part) != std::string::npos ? 1 : 0;
  return n;
}

bool TestProxy::wait_seen(const std::string& path_part, size_t count,
                          std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (count_seen(path_part) >= count) return true;
    std::this_thread::sleep_for(2ms);
  }
  // One last look, so a request that arrived during the final sleep still counts.
  return count_seen(path_part) >= count;
}

void TestProxy::accept_loop() {
  while (!stopping_) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) break;
    std::lock_guard lock(mutex_);
    // Checked again under the lock: the destructor may already have gone through sockets_, and a
    // socket added after that would never be shut down, leaving its thread stuck in recv and the
    // join waiting.
    if (stopping_) {
      ::close(client);
      break;
    }
    sockets_.push_back(client);
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void TestProxy::serve(int client) {
  std::string rest;
  std::string request;
  while (!stopping_ && read_message(client, rest, request)) {
    const auto line_end = request.find("\r\n");
    const std::string line = request.substr(0, line_end);
    const auto space = line.find(' ');
    // For "POST /v1/x HTTP/1.1" the method ends at the first space and the path runs up to the
    // last one. Both statuses stay 0 until there is an answer.
    Seen seen{line.substr(0, space),
              line.substr(space + 1, line.rfind(' ') - space - 1),
              header_value(request, "idempotency-key"),
              0,
              0,
              std::chrono::steady_clock::now(),
              {}};
    size_t index = 0;
    bool silent = false;
    {
      std::unique_lock lock(mutex_);
      // Recorded before the hold, so wait_seen can find a request that is still being held back.
      seen_.push_back(seen);
      // An index, not a reference: other connections append to seen_ and may move its elements.
      index = seen_.size() - 1;
      silent = silent_;
      // The wait gives up the mutex, so other connections and release() can proceed. The server
      // has not received a held request yet.
      changed_.wait(lock, [&] {
        return stopping_ || hold_part_.empty() || seen.path.find(hold_part_) == std::string::npos;
      });
    }
    if (silent) {
      // Keep the connection open and say nothing until the client gives up.
      char sink[1024];
      while (!stopping_ && ::recv(client, sink, sizeof sink, 0) > 0) {
      }
      return;
    }
    std::string response;
    int status = 0;
    if (!forward(request, response, status)) return;  // upstream down: cut the client too
    bool cut = false;
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(mutex_);
      seen_[index].upstream_status = status;
      // Comes after forwarding, so the server has already handled the request while the client
      // gets no answer to it.
      if (cut_count_ > 0 && seen.path.find(cut_part_) != std::string::npos) {
        --cut_count_;
        cut = true;
      }
      // The counter moves only while a failure status is set, and it is shared by all connections.
      // upstream_status above keeps the server's own answer.
      if (fail_status_ != 0 && fail_counter_++ % 2 == 0) {
        const std::string body =
            R"({"error":{"code":"injected","message":"the test proxy failed this answer"}})";
        response = "HTTP/1.1 " + std::to_string(fail_status_) +
                   " Injected\r\nContent-Type: application/json\r\n" +
                   (fail_retry_after_.empty() ? "" : "Retry-After: " + fail_retry_after_ + "\r\n") +
                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        status = fail_status_;
      }
      delay = delay_;
    }
    if (cut) {
      ::shutdown(client, SHUT_RDWR);
      return;
    }
    if (delay.count() > 0) {
      // A timed wait instead of a sleep, so the destructor can end a long delay early; other
      // notifications do not shorten it.
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, delay, [&] { return stopping_.load(); });
    }
    {
      // Filled in before sending, so a test that has its answer also finds the status and time
      // recorded.
      std::lock_guard lock(mutex_);
      seen_[index].status = status;
      seen_[index].answered = std::chrono::steady_clock::now();
    }
    if (!send_all(client, response)) return;
  }
}

bool TestProxy::forward(const std::string& request, std::string& response, int& status) {
  const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(upstream_port_));
  bool ok = ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send_all(upstream, request);
  std::string rest;
  ok = ok && read_message(upstream, rest, response);
  ::close(upstream);
  // Takes the three characters after the first space: "HTTP/1.1 200 OK" gives 200.
  if (ok) status = std::stoi(response.substr(response.find(' ') + 1, 3));
  return ok;
}

// ---- Pumping ----------------------------------------------------------------------------------

bool pump_until(engine::MainThreadQueue& queue, const std::function<bool()>& done,
                std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    // Sleeps only when the drain ran nothing, so queued tasks are worked off without pauses and
    // done() is asked again after each round.
    if (queue.drain() == 0) std::this_thread::sleep_for(1ms);
  }
  return true;
}

bool wait_posted(const engine::MainThreadQueue& queue, size_t count, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // Only watches the queue and drains nothing, so a test can look at the state before the
  // callbacks run.
  while (queue.pending() < count) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace platform_test
