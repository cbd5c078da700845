// The backend client over HTTP(S) (cpp-httplib): the JSON wire contract of the backend service.
// Requests are sent from a small pool of worker threads; each call's callback is posted to the
// main-thread queue, so it runs at frame step 2 and never inside the call or on a worker.
//
// Session: login keeps the session ticket and the device id in memory only (never on disk,
// never in a log line). A login that fails in transport or is answered 408, 429 or 5xx is tried
// again with the outbox's back-off for as long as the game runs, so a game started while its
// backend is away logs in once it is back; its callback runs at the final answer. A call
// answered 401 logs in again once with the same device id and is sent again. Reads made while
// the login's first try is on its way wait for it; reads made while it waits for another try,
// with no login sent, or after it was refused, get the error code "not_logged_in". Writes made
// once a login was sent are queued at once (for the device, until the login names the account)
// and sent by the session it opens before its reads; a refused login ends them with
// "not_logged_in".
//
// Every call of the table (backend_calls.h) goes through one send path, placed on the wire as
// its row says. Reads go out in parallel from the workers; a read that fails in transport or is
// answered 408, 429 or 5xx is tried up to `max_attempts` times with a growing back-off. Writes
// go through the ordered outbox (write_outbox.h): one after the other, each with the
// Idempotency-Key it got when made, kept in the journal `outbox_journal` and retried until the
// server acknowledges them, at the next start if the game closed first. The journal's writes of
// an earlier session are sent first once a login of their account opens the session, and the
// reads made meanwhile wait for them. Every caller gets exactly one callback.
//
// Lifetime: the MainThreadQueue must outlive the client. Destroying the client cuts the
// connections in progress and drops the callbacks of calls that have not finished; the writes
// among them stay in the journal.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/main_thread_queue.h"
#include "engine/core/result.h"
#include "platform/backend/backend_client.h"

namespace platform {

struct HttpBackendSettings {
  // "http://host:port" or "https://host[:port]", optionally with a path prefix.
  std::string base_url = "http://127.0.0.1:8470";
  std::string title_id;  // empty: the game sets its own before logging in
  size_t worker_threads = 4;
  std::chrono::milliseconds connect_timeout{3000};
  std::chrono::milliseconds read_timeout{10000};  // waiting for (each part of) the answer
  std::chrono::milliseconds write_timeout{5000};
  int max_attempts = 3;                               // tries of a read (Retry::a_few_times)
  std::chrono::milliseconds retry_backoff{200};       // before the second try, doubled for each further one
  std::chrono::milliseconds retry_backoff_cap{8000};  // the longest wait between two tries
  // The outbox's journal, in the player's data folder; empty keeps the writes in memory only
  // (tests, and tools that need not survive a close).
  std::filesystem::path outbox_journal;
  // Whether each write waits for the disk (fdatasync) before it counts as queued; a throwaway
  // profile's writes need not.
  bool outbox_sync = true;
  // HTTPS: a CA bundle to verify the server with; empty uses the system's certificates.
  std::string ca_cert_path;
  bool verify_certificate = true;
};

class HttpBackendClient : public BackendClient {
 public:
  // A client for `settings`, or why they cannot be used (an address that is not an http:// or
  // https:// URL, or that names no host; an outbox journal that cannot be opened, say because
  // another game process uses the data folder). The workers start here.
  static engine::Result<std::unique_ptr<HttpBackendClient>> create(engine::MainThreadQueue& tasks,
                                                                   HttpBackendSettings settings);
  ~HttpBackendClient() override;
  HttpBackendClient(const HttpBackendClient&) = delete;
  HttpBackendClient& operator=(const HttpBackendClient&) = delete;

  // Whether a session ticket is held (thread-safe).
  bool logged_in() const;

  const std::string& title_id() const override;
  void set_title_id(std::string title_id) override;
  void send(AnyCall call) override;
  PendingWrites pending_writes() const override;

 private:
  struct Impl;
  explicit HttpBackendClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
