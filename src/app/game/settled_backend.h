// A backend client that forwards to another whose answers land in a private inbox queue. Before
// each frame the app hands the answers that have arrived on to the frame's task queue (so they
// still run at frame step 2). Headless runs first wait until every request in flight has its
// answer in the inbox: a backend answer then always arrives in the frame after its request, so
// replays and bots see the same frames on every run, however fast the machine or the backend.
#pragma once

#include <chrono>

#include "engine/core/main_thread_queue.h"
#include "platform/backend/backend_client.h"

namespace app {

class SettledBackendClient : public platform::BackendClient {
 public:
  // `inner` posts its callbacks to `inbox`; they are handed on to `frame_tasks`.
  SettledBackendClient(platform::BackendClient& inner, engine::MainThreadQueue& inbox,
                       engine::MainThreadQueue& frame_tasks)
      : inner_(inner), inbox_(inbox), frame_tasks_(frame_tasks) {}

  // Main thread, between frames. With a wait limit, first waits (at most that long) until every
  // request sent so far has answered. Returns the number of answers handed on.
  size_t hand_on_answers(std::chrono::milliseconds wait_limit = std::chrono::milliseconds{0});
  size_t in_flight() const { return in_flight_; }

  const std::string& title_id() const override { return inner_.title_id(); }
  void set_title_id(std::string title_id) override { inner_.set_title_id(std::move(title_id)); }
  void login_with_device(const std::string& device_id, bool create_account,
                         platform::OnSuccess<platform::LoginResult> ok, platform::OnError error) override;
  void get_inventory(platform::OnSuccess<platform::Inventory> ok, platform::OnError error) override;
  void add_currency(const std::string& currency, int32_t amount,
                    platform::OnSuccess<platform::CurrencyResult> ok, platform::OnError error) override;
  void subtract_currency(const std::string& currency, int32_t amount,
                         platform::OnSuccess<platform::CurrencyResult> ok, platform::OnError error) override;
  void purchase_item(const std::string& catalog_version, const std::string& item_id, int32_t price,
                     const std::string& currency,
                     platform::OnSuccess<std::vector<platform::InventoryItem>> ok,
                     platform::OnError error) override;
  void get_statistics(const std::vector<std::string>& names,
                      platform::OnSuccess<std::vector<platform::StatisticValue>> ok,
                      platform::OnError error) override;
  void update_statistics(const std::vector<platform::StatisticValue>& updates,
                         platform::OnSuccess<platform::Empty> ok, platform::OnError error) override;
  void get_leaderboard(const std::string& statistic, int32_t start, int32_t max_count,
                       platform::OnSuccess<std::vector<platform::LeaderboardEntry>> ok,
                       platform::OnError error) override;
  void get_profile(platform::OnSuccess<platform::Profile> ok, platform::OnError error) override;
  void update_display_name(const std::string& display_name, platform::OnSuccess<std::string> ok,
                           platform::OnError error) override;

 private:
  // The callbacks given to the inner client: each re-posts the caller's callback to the
  // frame's task queue when the inbox is handed on.
  template <class T>
  platform::OnSuccess<T> forward(platform::OnSuccess<T> ok);
  platform::OnError forward(platform::OnError error);

  platform::BackendClient& inner_;
  engine::MainThreadQueue& inbox_;
  engine::MainThreadQueue& frame_tasks_;
  size_t in_flight_ = 0;
};

}  // namespace app
