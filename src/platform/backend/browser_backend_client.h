// The backend client in a browser: the same call table and the same behaviour as the desktop's
// HTTP client (http_backend_client.h), on the page's fetch() and single-threaded. Every
// callback is posted to the main-thread queue, so it runs at frame step 2.
//
// Session: login keeps the ticket in memory only. A login that fails in transport or is answered
// 408, 429 or 5xx is tried again with a growing back-off for as long as the page runs; a call
// answered 401 logs in again once with the same device id and is sent again. Reads made while
// the login's first try is on its way wait for it; while it waits for another try, before any
// login, or after it was refused, they get "not_logged_in".
//
// Reads are tried up to `max_attempts` times. Writes go through an ordered outbox: one after
// the other, each with the Idempotency-Key it got when made, retried until acknowledged, and
// kept in the page's storage (localStorage) from the moment they are made, so a write survives
// a reload or a closed tab and is sent by the next session of its account. A purchase paid by
// the subtraction before it is not sent when that subtraction is refused ("payment_refused").
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/main_thread_queue.h"
#include "engine/core/result.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/write_expiry.h"

namespace platform {

struct BrowserBackendSettings {
  // The backend's address: "" (or a path prefix such as "/game") for the page's own origin,
  // else "http(s)://host[:port][/prefix]" (that server must allow this page's origin).
  std::string base_url;
  std::string title_id;
  int max_attempts = 3;
  std::chrono::milliseconds retry_backoff{200};
  std::chrono::milliseconds retry_backoff_cap{8000};
  std::chrono::milliseconds timeout{10000};
  // A write that may have reached the server longer ago than this without an answer is not sent
  // again (write_expiry.h).
  std::chrono::milliseconds resend_within = kResendWithin;
  // The storage key of the outbox; empty keeps the writes in memory only.
  std::string outbox_key = "ducktrail.outbox";
};

class BrowserBackendClient : public BackendClient {
 public:
  // The error says why the outbox's storage cannot be used.
  static engine::Result<std::unique_ptr<BrowserBackendClient>> create(engine::MainThreadQueue& tasks,
                                                                      BrowserBackendSettings settings);
  ~BrowserBackendClient() override;
  BrowserBackendClient(const BrowserBackendClient&) = delete;
  BrowserBackendClient& operator=(const BrowserBackendClient&) = delete;

  const std::string& title_id() const override;
  void set_title_id(std::string title_id) override;
  void send(AnyCall call) override;
  PendingWrites pending_writes() const override;

  struct Impl;

 private:
  explicit BrowserBackendClient(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform
