// The backend client over HTTP(S) (cpp-httplib): the JSON wire contract of the backend service.
// Requests are sent from a small pool of worker threads; each call's callback is posted to the
// main-thread queue, so it runs at frame step 2 and never inside the call or on a worker.
//
// Session: login keeps the session ticket and the device id in memory only (never on disk,
// never in a log line). A call answered 401 logs in again once with the same device id and is
// sent again. Calls made while the first login is still on its way wait for it; calls made
// with no login sent, or after it failed, get the error code "not_logged_in".
//
// Transport failures (no connection, timeout, connection cut) of every call but login are
// retried up to `max_attempts` tries with a doubling back-off; a mutating call keeps its
// Idempotency-Key across the tries, so the server applies it once and the caller gets exactly
// one callback.
//
// Lifetime: the MainThreadQueue must outlive the client. Destroying the client cuts the
// connections in progress and drops the callbacks of calls that have not finished.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/main_thread_queue.h"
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
  int max_attempts = 3;                          // tries of a call whose transport fails
  std::chrono::milliseconds retry_backoff{200};  // before the second try, doubled for each further one
  // HTTPS: a CA bundle to verify the server with; empty uses the system's certificates.
  std::string ca_cert_path;
  bool verify_certificate = true;
};

class HttpBackendClient : public BackendClient {
 public:
  HttpBackendClient(engine::MainThreadQueue& tasks, HttpBackendSettings settings);
  ~HttpBackendClient() override;
  HttpBackendClient(const HttpBackendClient&) = delete;
  HttpBackendClient& operator=(const HttpBackendClient&) = delete;

  // Empty when the settings are usable; otherwise why not (e.g. an address that is not an
  // http:// or https:// URL). Every call of a misconfigured client fails with that text.
  const std::string& configuration_error() const;

  // Whether a session ticket is held (thread-safe).
  bool logged_in() const;

  const std::string& title_id() const override;
  void set_title_id(std::string title_id) override;

  void login_with_device(const std::string& device_id, bool create_account, OnSuccess<LoginResult> ok,
                         OnError error) override;
  void get_inventory(OnSuccess<Inventory> ok, OnError error) override;
  void add_currency(const std::string& currency, int32_t amount, OnSuccess<CurrencyResult> ok,
                    OnError error) override;
  void subtract_currency(const std::string& currency, int32_t amount, OnSuccess<CurrencyResult> ok,
                         OnError error) override;
  void purchase_item(const std::string& catalog_version, const std::string& item_id, int32_t price,
                     const std::string& currency, OnSuccess<std::vector<InventoryItem>> ok,
                     OnError error) override;
  void get_statistics(const std::vector<std::string>& names, OnSuccess<std::vector<StatisticValue>> ok,
                      OnError error) override;
  void update_statistics(const std::vector<StatisticValue>& updates, OnSuccess<Empty> ok,
                         OnError error) override;
  void get_leaderboard(const std::string& statistic, int32_t start, int32_t max_count,
                       OnSuccess<std::vector<LeaderboardEntry>> ok, OnError error) override;
  void get_profile(OnSuccess<Profile> ok, OnError error) override;
  void update_display_name(const std::string& display_name, OnSuccess<std::string> ok,
                           OnError error) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
