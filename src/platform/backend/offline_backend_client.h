// A backend client that refuses every request with code "no_backend": what the game talks to when
// there is no backend to reach (none installed, or the embedded one could not start). Each
// refusal arrives through the given task queue like a real answer, so the game takes its
// ordinary failure paths (nothing is sent, nothing crashes).
#pragma once

#include <string>

#include "engine/core/main_thread_queue.h"
#include "platform/backend/backend_client.h"

namespace platform {

class OfflineBackendClient : public BackendClient {
 public:
  explicit OfflineBackendClient(engine::MainThreadQueue& tasks) : tasks_(tasks) {}

  const std::string& title_id() const override { return title_id_; }
  void set_title_id(std::string title_id) override { title_id_ = std::move(title_id); }
  void login_with_device(const std::string&, bool, OnSuccess<LoginResult>, OnError error) override;
  void get_inventory(OnSuccess<Inventory>, OnError error) override;
  void add_currency(const std::string&, int32_t, OnSuccess<CurrencyResult>, OnError error) override;
  void subtract_currency(const std::string&, int32_t, OnSuccess<CurrencyResult>, OnError error) override;
  void purchase_item(const std::string&, const std::string&, int32_t, const std::string&,
                     OnSuccess<std::vector<InventoryItem>>, OnError error) override;
  void get_statistics(const std::vector<std::string>&, OnSuccess<std::vector<StatisticValue>>,
                      OnError error) override;
  void update_statistics(const std::vector<StatisticValue>&, OnSuccess<Empty>, OnError error) override;
  void get_leaderboard(const std::string&, int32_t, int32_t, OnSuccess<std::vector<LeaderboardEntry>>,
                       OnError error) override;
  void get_profile(OnSuccess<Profile>, OnError error) override;
  void update_display_name(const std::string&, OnSuccess<std::string>, OnError error) override;

 private:
  void refuse(const char* route, OnError error);

  engine::MainThreadQueue& tasks_;
  std::string title_id_;
};

}  // namespace platform
