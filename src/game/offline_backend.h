// A backend client that refuses every request: what the hub talks to when the app installed no
// backend client. Each refusal arrives through the scene's task queue like a real answer, so the
// game takes its ordinary failure paths (nothing is sent, nothing crashes).
#pragma once

#include <string>

#include "engine/core/main_thread_queue.h"
#include "platform/backend/backend_client.h"

class OfflineBackendClient : public platform::BackendClient {
 public:
  explicit OfflineBackendClient(engine::MainThreadQueue& tasks) : tasks_(tasks) {}

  const std::string& title_id() const override { return title_id_; }
  void set_title_id(std::string title_id) override { title_id_ = std::move(title_id); }
  void login_with_device(const std::string&, bool, platform::OnSuccess<platform::LoginResult>,
                         platform::OnError error) override;
  void get_inventory(platform::OnSuccess<platform::Inventory>, platform::OnError error) override;
  void add_currency(const std::string&, int32_t, platform::OnSuccess<platform::CurrencyResult>,
                    platform::OnError error) override;
  void subtract_currency(const std::string&, int32_t, platform::OnSuccess<platform::CurrencyResult>,
                         platform::OnError error) override;
  void purchase_item(const std::string&, const std::string&, int32_t, const std::string&,
                     platform::OnSuccess<std::vector<platform::InventoryItem>>,
                     platform::OnError error) override;
  void get_statistics(const std::vector<std::string>&,
                      platform::OnSuccess<std::vector<platform::StatisticValue>>,
                      platform::OnError error) override;
  void update_statistics(const std::vector<platform::StatisticValue>&, platform::OnSuccess<platform::Empty>,
                         platform::OnError error) override;
  void get_leaderboard(const std::string&, int32_t, int32_t,
                       platform::OnSuccess<std::vector<platform::LeaderboardEntry>>,
                       platform::OnError error) override;
  void get_profile(platform::OnSuccess<platform::Profile>, platform::OnError error) override;
  void update_display_name(const std::string&, platform::OnSuccess<std::string>,
                           platform::OnError error) override;

 private:
  void refuse(const char* route, platform::OnError error);

  engine::MainThreadQueue& tasks_;
  std::string title_id_;
};
