// Helpers of the backend client tests: the real backend server on a free loopback port with its
// own SQLite file, the HTTP client made for it, a TCP proxy in front of it that can stall, cut or swallow
// requests, a port with nothing listening, and a recorder for one call's callbacks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/main_thread_queue.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/http_backend_client.h"
#include "server/server.h"
#include "support/server/test_server.h"
#include "support/temporary_folder.h"

namespace platform_test {

using namespace std::chrono_literals;

using ducktrail::test_support::TemporaryFolder;

// The shared test server (the game's shipped title, its own temporary folder), with sessions
// of `session_lifetime` and the faster commits of Durability::normal.
class BackendServer : public ducktrail::test_support::TestServer {
 public:
  explicit BackendServer(std::chrono::milliseconds session_lifetime = std::chrono::hours(1));
};

// Settings for a client of the backend at `url`, for the game's title, otherwise as built in.
platform::HttpBackendSettings settings_for(const std::string& url);

// The HTTP client for usable settings; throws (failing the test) with the reason otherwise.
std::unique_ptr<platform::HttpBackendClient> http_client(engine::MainThreadQueue& tasks,
                                                         const platform::HttpBackendSettings& settings);

// A port on 127.0.0.1 with nothing listening on it.
int closed_port();

// Forwards HTTP/1.1 requests from 127.0.0.1:port() to an upstream port, one request at a time
// per connection, and can misbehave on purpose: swallow requests (never answer), hold them until
// released, cut the connection after the upstream has answered, answer every other request with
// an error after the upstream applied it, or delay every answer.
class TestProxy {
 public:
  struct Seen {
    std::string method;
    std::string path;
    std::string idempotency_key;
    int upstream_status = 0;  // 0: not forwarded (swallowed, held, or the upstream failed)
    int status = 0;           // what the client was answered: 0 when it got no answer
    std::chrono::steady_clock::time_point arrived;
    std::chrono::steady_clock::time_point answered;  // when the answer was sent, if it was
  };

  explicit TestProxy(int upstream_port);
  ~TestProxy();
  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Reads every request and never answers it (the connection stays open and silent).
  void set_silent(bool silent);
  // Requests whose path contains `path_part` wait until release().
  void hold(const std::string& path_part);
  void release();
  // The next `count` requests whose path contains `path_part` are forwarded and answered by the
  // upstream, then the client's connection is cut before the answer reaches it.
  void cut_after_answer(const std::string& path_part, int count);
  // From now on the 1st, 3rd, 5th… request is forwarded, and once the upstream has answered
  // (and so applied it) the client gets `status` with an error body instead, and a Retry-After
  // header when `retry_after` is not empty. 0 turns it off.
  void fail_every_other(int status, const std::string& retry_after = "");
  // Every answer reaches the client this long after the upstream gave it.
  void delay_answers(std::chrono::milliseconds delay);

  std::vector<Seen> seen() const;
  size_t count_seen(const std::string& path_part) const;
  // Waits until at least `count` requests with `path_part` arrived.
  bool wait_seen(const std::string& path_part, size_t count, std::chrono::milliseconds timeout = 5s) const;

 private:
  void accept_loop();
  void serve(int client);
  bool forward(const std::string& request, std::string& response, int& status);

  int listener_ = -1;
  int port_ = 0;
  int upstream_port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::thread> connections_;
  std::vector<int> sockets_;
  std::vector<Seen> seen_;
  bool silent_ = false;
  std::string hold_part_;
  std::string cut_part_;
  int cut_count_ = 0;
  int fail_status_ = 0;
  std::string fail_retry_after_;
  int fail_counter_ = 0;
  std::chrono::milliseconds delay_{0};
};

// Drains `queue` on the calling thread (the test's main thread) until `done()` holds or the
// timeout passes; returns done().
bool pump_until(engine::MainThreadQueue& queue, const std::function<bool()>& done,
                std::chrono::milliseconds timeout = 10s);

// Waits, without draining, until the workers have posted at least `count` tasks.
bool wait_posted(const engine::MainThreadQueue& queue, size_t count, std::chrono::milliseconds timeout = 10s);

// What one call's callbacks did: how often each ran, with what, and on which thread.
template <class T>
struct Outcome {
  int successes = 0;
  int errors = 0;
  std::optional<T> value;
  std::optional<platform::BackendError> error;
  std::thread::id thread;

  int calls() const { return successes + errors; }
  bool done() const { return calls() > 0; }
  platform::OnSuccess<T> ok() {
    return [this](const T& result) {
      ++successes;
      value = result;
      thread = std::this_thread::get_id();
    };
  }
  platform::OnError fail() {
    return [this](const platform::BackendError& failure) {
      ++errors;
      error = failure;
      thread = std::this_thread::get_id();
    };
  }
};

}  // namespace platform_test
