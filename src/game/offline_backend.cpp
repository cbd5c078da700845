// Every request of the offline client fails with code "no_backend", delivered on the main thread.
#include "game/offline_backend.h"

// Turns each backend request into a refusal that goes through the task queue. The overrides below
// ignore the request's arguments, drop the success callback and hand over a route and the error
// callback; this method builds the error and posts a task that delivers it. That lets the caller
// finish its own step before the answer comes. The queue is held by reference, so it must outlive
// this client.
void OfflineBackendClient::refuse(const char* route, platform::OnError error) {
  platform::BackendError refusal{route, 0, "no_backend", "the game runs without a backend client"};
  // The task owns the callback and its own copy of the error, since both locals are gone once this
  // method returns. It does not capture the client. An empty callback is skipped, so a request may
  // be made without one.
  tasks_.post([error = std::move(error), refusal] {
    if (error) error(refusal);
  });
}

// A refused login leads the hub to OnLoginFailure, so the reads that OnLoginSuccess would start
// never go out.
void OfflineBackendClient::login_with_device(const std::string&, bool,
                                             platform::OnSuccess<platform::LoginResult>,
                                             platform::OnError error) {
  refuse("/login/device", std::move(error));
}
void OfflineBackendClient::get_inventory(platform::OnSuccess<platform::Inventory>, platform::OnError error) {
  refuse("/inventory", std::move(error));
}
void OfflineBackendClient::add_currency(const std::string&, int32_t,
                                        platform::OnSuccess<platform::CurrencyResult>,
                                        platform::OnError error) {
  refuse("/currency/add", std::move(error));
}
void OfflineBackendClient::subtract_currency(const std::string&, int32_t,
                                             platform::OnSuccess<platform::CurrencyResult>,
                                             platform::OnError error) {
  refuse("/currency/subtract", std::move(error));
}
// No item or price is looked at, so every purchase ends in the same refusal.
void OfflineBackendClient::purchase_item(const std::string&, const std::string&, int32_t, const std::string&,
                                         platform::OnSuccess<std::vector<platform::InventoryItem>>,
                                         platform::OnError error) {
  refuse("/purchase", std::move(error));
}
void OfflineBackendClient::get_statistics(const std::vector<std::string>&,
                                          platform::OnSuccess<std::vector<platform::StatisticValue>>,
                                          platform::OnError error) {
  refuse("/statistics/get", std::move(error));
}
void OfflineBackendClient::update_statistics(const std::vector<platform::StatisticValue>&,
                                             platform::OnSuccess<platform::Empty>, platform::OnError error) {
  refuse("/statistics/update", std::move(error));
}
void OfflineBackendClient::get_leaderboard(const std::string&, int32_t, int32_t,
                                           platform::OnSuccess<std::vector<platform::LeaderboardEntry>>,
                                           platform::OnError error) {
  refuse("/leaderboard", std::move(error));
}
void OfflineBackendClient::get_profile(platform::OnSuccess<platform::Profile>, platform::OnError error) {
  refuse("/profile", std::move(error));
}
void OfflineBackendClient::update_display_name(const std::string&, platform::OnSuccess<std::string>,
                                               platform::OnError error) {
  refuse("/profile/display-name", std::move(error));
}
