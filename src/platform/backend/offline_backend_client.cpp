// Every request of the offline client fails with code "no_backend", delivered on the main thread.
#include "platform/backend/offline_backend_client.h"

namespace platform {

void OfflineBackendClient::refuse(const char* route, OnError error) {
  BackendError refusal{route, 0, "no_backend", "the game runs without a backend client"};
  tasks_.post([error = std::move(error), refusal] {
    if (error) error(refusal);
  });
}

void OfflineBackendClient::login_with_device(const std::string&, bool, OnSuccess<LoginResult>,
                                             OnError error) {
  refuse("/login/device", std::move(error));
}
void OfflineBackendClient::get_inventory(OnSuccess<Inventory>, OnError error) {
  refuse("/inventory", std::move(error));
}
void OfflineBackendClient::add_currency(const std::string&, int32_t, OnSuccess<CurrencyResult>,
                                        OnError error) {
  refuse("/currency/add", std::move(error));
}
void OfflineBackendClient::subtract_currency(const std::string&, int32_t, OnSuccess<CurrencyResult>,
                                             OnError error) {
  refuse("/currency/subtract", std::move(error));
}
void OfflineBackendClient::purchase_item(const std::string&, const std::string&, int32_t, const std::string&,
                                         OnSuccess<std::vector<InventoryItem>>, OnError error) {
  refuse("/purchase", std::move(error));
}
void OfflineBackendClient::get_statistics(const std::vector<std::string>&,
                                          OnSuccess<std::vector<StatisticValue>>, OnError error) {
  refuse("/statistics/get", std::move(error));
}
void OfflineBackendClient::update_statistics(const std::vector<StatisticValue>&, OnSuccess<Empty>,
                                             OnError error) {
  refuse("/statistics/update", std::move(error));
}
void OfflineBackendClient::get_leaderboard(const std::string&, int32_t, int32_t,
                                           OnSuccess<std::vector<LeaderboardEntry>>, OnError error) {
  refuse("/leaderboard", std::move(error));
}
void OfflineBackendClient::get_profile(OnSuccess<Profile>, OnError error) {
  refuse("/profile", std::move(error));
}
void OfflineBackendClient::update_display_name(const std::string&, OnSuccess<std::string>, OnError error) {
  refuse("/profile/display-name", std::move(error));
}

}  // namespace platform
