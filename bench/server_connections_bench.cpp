// Client side of bench/server_connections.sh (not a Google Benchmark; it has its own main):
//   hold   <port> <idle> <slow> [seconds]   keeps <idle> connections open that send nothing and
//          <slow> that send one byte a second (half of them in the header, half in the body),
//          each from its own 127.1.0.0/16 address; opens a new one for each the server closes.
//   probe  <port> <count>                   times /healthz and a new player's login, each on a
//          new connection from 127.2.0.1, <count> times; prints min, median and max.
//   sample <port> <inventory|login_existing> <ticket> <rate> <seconds>
//          sends an inventory read with the ticket, or a login of a seeded player, at <rate> a
//          second over its own connections from 127.3.0.0/24 while a load runs, and prints the
//          latency of the 200 and 503 answers apart (wrk's figures mix the two).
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

// ---- sample ----

std::string sample_request(const std::string& scenario, const std::string& ticket, int n) {
  if (scenario == "inventory") {
    return "GET /v1/ducktrail/inventory HTTP/1.1\r\nHost: bench\r\nAuthorization: Bearer " + ticket +
           "\r\n\r\n";
  }
  const std::string body =
      "{\"device_id\":\"seed-device-" + std::to_string(n) + "\",\"create_account\":false}";
  return "POST /v1/ducktrail/login/device HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

int sample(int port, const std::string& scenario, const std::string& ticket, int rate, int seconds) {
  std::mutex mutex;
  std::map<int, std::vector<double>> by_status;
  const int workers = std::max(8, rate / 10);  // each sends every 100 ms, late ones do not delay the rest
  const auto interval = std::chrono::microseconds(1000000L * workers / std::max(rate, 1));
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      const std::string source = "127.3.0." + std::to_string(1 + w % 250);
      int fd = -1;
      std::string pending;
      auto next = Clock::now() + interval * w / workers;
      while (Clock::now() < end) {
        std::this_thread::sleep_until(next);
        next += interval;
        if (fd < 0) {
          fd = connect_from(source, port);
          pending.clear();
          if (fd < 0) continue;
        }
        const std::string request =
            sample_request(scenario, ticket, static_cast<int>(next.time_since_epoch().count() % 1000));
        const auto start = Clock::now();
        const int status = send_all(fd, request) ? read_answer(fd, pending) : 0;
        const double took = ms_since(start);
        {
          std::lock_guard lock(mutex);
          by_status[status].push_back(took);
        }
        if (status == 0 || status == 503) {  // a 503 may come with the connection kept; start fresh anyway
          ::close(fd);
          fd = -1;
        }
      }
      if (fd >= 0) ::close(fd);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& [status, values] : by_status) {
    std::printf("  status %d: %zu answers, median %.2f ms, p99 %.2f ms, max %.2f ms\n", status, values.size(),
                percentile(values, 0.5), percentile(values, 0.99),
                *std::max_element(values.begin(), values.end()));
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
  if (mode == "sample" && argc >= 7) {
    return sample(std::atoi(argv[2]), argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]));
  }
  std::fprintf(stderr,
               "usage: %s hold <port> <idle> <slow> [seconds] | probe <port> <count> |"
               " sample <port> <inventory|login_existing> <ticket> <rate> <seconds>\n",
               argv[0]);
  return 2;
}
