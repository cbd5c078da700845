// Client side of bench/server_connections.sh (not a Google Benchmark; it has its own main):
//   hold   <port> <idle> <slow> [seconds]   keeps <idle> connections open that send nothing and
//          <slow> that send one byte a second (half of them in the header, half in the body),
//          each from its own 127.1.0.0/16 address; opens a new one for each the server closes.
//   probe  <port> <count>                   times /healthz and a new player's login, each on a
//          new connection from 127.2.0.1, <count> times; prints min, median and max.
//   pace   <port> <inventory|login_existing> <tickets> <connections> <pace-ms> <seconds> <threads>
//          the load: each connection (from addresses spread over 127.4.0.0/16, a few on each, so
//          that no per-address cap is what refuses them) sends an inventory read with one of the
//          tickets, or a seeded player's login, waits for the answer, and sends the next one
//          <pace-ms> after the last was sent (at once when the answer took longer; 0: as fast
//          as answers come). Prints the rate sent and the latency of the 200 and 503 answers
//          apart (wrk's figures mix the two).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
std::atomic<bool> stop_requested{false};

void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A blocking connection to 127.0.0.1:port from `source`; -1 when it fails.
int connect_from(const std::string& source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(port));
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one answer (header and Content-Length body); its status, or 0 when the connection ended.
int read_answer(int fd, std::string& pending) {
  char buffer[16384];
  std::size_t head_end;
  while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t length = 0;
  const auto at = pending.find("Content-Length: ");
  if (at != std::string::npos && at < head_end) length = std::strtoul(pending.c_str() + at + 16, nullptr, 10);
  while (pending.size() < head_end + 4 + length) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  const int status = std::atoi(pending.c_str() + 9);
  pending.erase(0, head_end + 4 + length);
  return status;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t index =
      std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
  return values[index];
}

// ---- hold ----

struct Held {
  int fd = -1;
  int kind = 0;  // 0 idle, 1 slow header, 2 slow body
  int index = 0;
};

std::string held_source(int index) {
  return "127.1." + std::to_string(index / 200) + "." + std::to_string(1 + index % 200);
}

const char* slow_start(int kind) {
  return kind == 1 ? "POST /v1/ducktrail/currency/add HTTP/1.1\r\nHost: bench\r\nX-Padding: "
                   : "POST /v1/ducktrail/currency/add HTTP/1.1\r\nHost: bench\r\nContent-Length: "
                     "60000\r\n\r\n{";  // under the body limit: it trickles
}

bool open_held(Held& held, int port, int epoll_fd) {
  held.fd = connect_from(held_source(held.index), port);
  if (held.fd < 0) return false;
  if (held.kind != 0 && !send_all(held.fd, slow_start(held.kind))) {
    ::close(held.fd);
    held.fd = -1;
    return false;
  }
  ::fcntl(held.fd, F_SETFL, ::fcntl(held.fd, F_GETFL) | O_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.ptr = &held;
  ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, held.fd, &event);
  return true;
}

int hold(int port, int idle, int slow, int seconds) {
  const int epoll_fd = ::epoll_create1(0);
  std::vector<Held> all(static_cast<std::size_t>(idle + slow));
  for (int i = 0; i < idle + slow; ++i) {
    all[i].index = i;
    all[i].kind = i < idle ? 0 : 1 + (i - idle) % 2;
  }
  std::size_t failed = 0;
  for (auto& held : all) {
    if (!open_held(held, port, epoll_fd)) ++failed;
  }
  std::fprintf(stderr, "hold: %d idle and %d slow connections opened (%zu failed)\n", idle, slow, failed);
  std::fflush(stderr);
  std::size_t reopened = 0;
  const auto end = seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point::max();
  auto next_drip = Clock::now() + std::chrono::seconds(1);
  auto next_report = Clock::now() + std::chrono::seconds(5);
  std::vector<epoll_event> events(1024);
  while (!stop_requested && Clock::now() < end) {
    const int ready = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), 100);
    for (int e = 0; e < ready; ++e) {
      Held& held = *static_cast<Held*>(events[e].data.ptr);
      char buffer[4096];
      ssize_t n;
      while ((n = ::recv(held.fd, buffer, sizeof buffer, 0)) > 0) {
      }
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || (events[e].events & EPOLLRDHUP)) {
        ::close(held.fd);  // the server let go: come back, as an attacker would
        held.fd = -1;
        ++reopened;
        open_held(held, port, epoll_fd);
      }
    }
    const auto now = Clock::now();
    if (now >= next_drip) {
      next_drip = now + std::chrono::seconds(1);
      for (auto& held : all) {
        if (held.kind != 0 && held.fd >= 0) ::send(held.fd, "x", 1, MSG_NOSIGNAL);
      }
    }
    if (now >= next_report) {
      next_report = now + std::chrono::seconds(5);
      const auto open = std::count_if(all.begin(), all.end(), [](const Held& h) { return h.fd >= 0; });
      std::fprintf(stderr, "hold: %ld open, %zu reopened after the server closed them\n",
                   static_cast<long>(open), reopened);
      std::fflush(stderr);
    }
  }
  for (auto& held : all) {
    if (held.fd >= 0) ::close(held.fd);
  }
  std::printf("hold: %zu connections reopened after the server closed them\n", reopened);
  return 0;
}

// ---- probe ----

int probe(int port, int count) {
  std::vector<double> health, login;
  int failures = 0;
  const auto tag = std::to_string(::getpid()) + "-" + std::to_string(Clock::now().time_since_epoch().count());
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now();
    int fd = connect_from("127.2.0.1", port);
    std::string pending;
    if (fd >= 0 && send_all(fd, "GET /healthz HTTP/1.1\r\nHost: bench\r\n\r\n") &&
        read_answer(fd, pending) == 200) {
      health.push_back(ms_since(start));
    } else {
      ++failures;
    }
    if (fd >= 0) ::close(fd);

    const std::string body =
        "{\"device_id\":\"probe-" + tag + "-" + std::to_string(i) + "\",\"create_account\":true}";
    start = Clock::now();
    fd = connect_from("127.2.0.1", port);
    pending.clear();
    if (fd >= 0 &&
        send_all(
            fd,
            "POST /v1/ducktrail/login/device HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body) &&
        read_answer(fd, pending) == 200) {
      login.push_back(ms_since(start));
    } else {
      ++failures;
    }
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto line = [](const char* what, const std::vector<double>& values) {
    std::printf("  %-8s %3zu answered: min %.2f ms, median %.2f ms, max %.2f ms\n", what, values.size(),
                values.empty() ? 0 : *std::min_element(values.begin(), values.end()), percentile(values, 0.5),
                values.empty() ? 0 : *std::max_element(values.begin(), values.end()));
  };
  line("/healthz", health);
  line("login", login);
  if (failures) std::printf("  %d probes got no 200 answer\n", failures);
  return 0;
}

// ---- pace ----

// One request of a scenario: an inventory read with one of the tickets, or a seeded player's login.
std::string paced_request(const std::string& scenario, const std::vector<std::string>& tickets,
                          unsigned random) {
  if (scenario == "inventory") {
    return "GET /v1/ducktrail/inventory HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " +
           tickets[random % tickets.size()] + "\r\n\r\n";
  }
  const std::string body =
      "{\"device_id\":\"seed-device-" + std::to_string(random % 100000) + "\",\"create_account\":false}";
  return "POST /v1/ducktrail/login/device HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Parses one whole answer off the front of `pending`: its status (0 while incomplete) and
// whether the server closes the connection after it.
int take_answer(std::string& pending, bool& closes) {
  const std::size_t head_end = pending.find("\r\n\r\n");
  if (head_end == std::string::npos) return 0;
  std::size_t length = 0;
  const auto at = pending.find("Content-Length: ");
  if (at != std::string::npos && at < head_end) length = std::strtoul(pending.c_str() + at + 16, nullptr, 10);
  if (pending.size() < head_end + 4 + length) return 0;
  const auto close_at = pending.find("Connection: close");
  closes = close_at != std::string::npos && close_at < head_end;
  const int status = std::atoi(pending.c_str() + 9);
  pending.erase(0, head_end + 4 + length);
  return status;
}

struct Paced {
  int fd = -1;
  std::string source;
  std::string pending;
  Clock::time_point sent_at{};
  bool waiting = false;
};

// What one thread of the generator saw: latencies (ms) by status, 0 for a connection that ended
// without an answer.
using Latencies = std::map<int, std::vector<float>>;

void pace_thread(int port, const std::string& scenario, const std::vector<std::string>& tickets,
                 std::vector<Paced>& connections, std::chrono::microseconds pace, Clock::time_point start,
                 Clock::time_point end, Latencies& seen, std::size_t& sent, unsigned seed) {
  const int epoll_fd = ::epoll_create1(0);
  auto open = [&](std::size_t i) {
    Paced& c = connections[i];
    c.fd = connect_from(c.source, port);
    c.pending.clear();
    c.waiting = false;
    if (c.fd < 0) return false;
    ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = i;
    ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, c.fd, &event);
    return true;
  };
  auto drop = [&](Paced& c) {
    ::close(c.fd);  // also leaves the epoll set
    c.fd = -1;
    c.waiting = false;
  };
  // When each idle connection sends next, earliest first; spread over one pace at the start.
  using Due = std::pair<Clock::time_point, std::size_t>;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    open(i);
    due.push({start + pace * static_cast<long>(i) /
                          static_cast<long>(std::max<std::size_t>(connections.size(), 1)),
              i});
  }
  // A connection that could not be opened, or whose send failed, tries again this much later.
  const auto retry = std::max<std::chrono::microseconds>(pace, std::chrono::milliseconds(10));
  unsigned random = seed;
  std::vector<epoll_event> events(512);
  char buffer[16384];
  while (true) {
    auto now = Clock::now();
    if (now >= end || stop_requested) break;
    while (!due.empty() && due.top().first <= now) {
      Paced& c = connections[due.top().second];
      const std::size_t index = due.top().second;
      due.pop();
      if (c.fd < 0 && !open(index)) {
        due.push({now + retry, index});
        continue;
      }
      random = random * 1103515245u + 12345u;
      const std::string request = paced_request(scenario, tickets, random >> 8);
      c.sent_at = Clock::now();
      if (!send_all(c.fd, request)) {
        seen[0].push_back(0);
        drop(c);
        due.push({now + retry, index});
        continue;
      }
      c.waiting = true;
      ++sent;
    }
    int timeout = 10;
    if (!due.empty()) {
      const auto until =
          std::chrono::duration_cast<std::chrono::milliseconds>(due.top().first - Clock::now());
      timeout = static_cast<int>(std::clamp<long>(until.count(), 0, 10));
    }
    const int ready = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), timeout);
    now = Clock::now();
    for (int e = 0; e < ready; ++e) {
      const std::size_t index = events[e].data.u64;
      Paced& c = connections[index];
      if (c.fd < 0) continue;
      ssize_t n;
      bool ended = false;
      while ((n = ::recv(c.fd, buffer, sizeof buffer, 0)) > 0)
        c.pending.append(buffer, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
      bool closes = false;
      const int status = c.waiting ? take_answer(c.pending, closes) : 0;
      if (status != 0) {
        seen[status].push_back(
            static_cast<float>(std::chrono::duration<double, std::milli>(now - c.sent_at).count()));
        c.waiting = false;
        // The next request goes one pace after this one was sent, or at once when the answer
        // took longer than that.
        due.push({std::max(c.sent_at + pace, now), index});
      }
      if (ended || closes) {
        if (c.waiting) {
          seen[0].push_back(0);
          due.push({now, index});
        }
        drop(c);
      }
    }
  }
  for (auto& c : connections) {
    if (c.fd >= 0) ::close(c.fd);
  }
  ::close(epoll_fd);
}

// Each of `count` connections (from addresses spread over 127.4.0.0/16, a few per address)
// sends a request, waits for its answer and sends the next one `pace_ms` after the last was
// sent (at once if the answer took longer), for `seconds`; prints the latency of each status.
int pace_run(int port, const std::string& scenario, const std::string& tickets_path, int count, int pace_ms,
             int seconds, int threads) {
  std::vector<std::string> tickets;
  if (FILE* file = std::fopen(tickets_path.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
      std::string ticket(line);
      while (!ticket.empty() && (ticket.back() == '\n' || ticket.back() == '\r')) ticket.pop_back();
      if (!ticket.empty()) tickets.push_back(ticket);
    }
    std::fclose(file);
  }
  if (scenario == "inventory" && tickets.empty()) {
    std::fprintf(stderr, "pace: no tickets in %s\n", tickets_path.c_str());
    return 1;
  }
  if (tickets.empty()) tickets.push_back("");
  threads = std::max(1, std::min(threads, count));
  std::vector<std::vector<Paced>> groups(static_cast<std::size_t>(threads));
  for (int i = 0; i < count; ++i) {
    Paced c;
    const int address = i % 4000;
    c.source = "127.4." + std::to_string(address / 200) + "." + std::to_string(1 + address % 200);
    groups[static_cast<std::size_t>(i % threads)].push_back(std::move(c));
  }
  std::vector<Latencies> seen(groups.size());
  std::vector<std::size_t> sent(groups.size(), 0);
  const auto start = Clock::now() + std::chrono::milliseconds(200);
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> running;
  for (std::size_t t = 0; t < groups.size(); ++t) {
    running.emplace_back(pace_thread, port, std::cref(scenario), std::cref(tickets), std::ref(groups[t]),
                         std::chrono::microseconds(pace_ms * 1000L), start, end, std::ref(seen[t]),
                         std::ref(sent[t]), static_cast<unsigned>(t * 7919 + 17));
  }
  for (auto& thread : running) thread.join();
  Latencies all;
  std::size_t sent_total = 0;
  for (std::size_t t = 0; t < groups.size(); ++t) {
    sent_total += sent[t];
    for (auto& [status, values] : seen[t])
      all[status].insert(all[status].end(), values.begin(), values.end());
  }
  std::printf("  sent %.0f requests/s", static_cast<double>(sent_total) / seconds);
  if (pace_ms > 0)
    std::printf(" (at most %.0f/s: %d connections, one request each per %d ms)", count * 1000.0 / pace_ms,
                count, pace_ms);
  std::printf("\n");
  for (const auto& [status, values] : all) {
    std::vector<double> ms(values.begin(), values.end());
    if (status == 0) {
      std::printf("  no answer: %zu requests (the connection ended first)\n", ms.size());
      continue;
    }
    std::printf("  status %d: %.0f answers/s, median %.2f ms, p99 %.2f ms, max %.2f ms\n", status,
                static_cast<double>(ms.size()) / seconds, percentile(ms, 0.5), percentile(ms, 0.99),
                *std::max_element(ms.begin(), ms.end()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  raise_open_file_limit();
  std::signal(SIGTERM, [](int) { stop_requested = true; });
  std::signal(SIGINT, [](int) { stop_requested = true; });
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc >= 5) {
    return hold(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                argc > 5 ? std::atoi(argv[5]) : 0);
  }
  if (mode == "probe" && argc >= 4) return probe(std::atoi(argv[2]), std::atoi(argv[3]));
  if (mode == "pace" && argc >= 9) {
    return pace_run(std::atoi(argv[2]), argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]),
                    std::atoi(argv[7]), std::atoi(argv[8]));
  }
  std::fprintf(stderr,
               "usage: %s hold <port> <idle> <slow> [seconds] | probe <port> <count> |"
               " pace <port> <inventory|login_existing> <tickets> <connections> <pace-ms> <seconds>"
               " <threads>\n",
               argv[0]);
  return 2;
}
