// Forwarding and the hand-on of answers.
#include "app/game/settled_backend.h"

#include <thread>

namespace app {

size_t SettledBackendClient::hand_on_answers(std::chrono::milliseconds wait_limit) {
  if (wait_limit.count() > 0) {
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    while (inbox_.pending() < in_flight_ && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const size_t answers = inbox_.drain();
  in_flight_ -= std::min(answers, in_flight_);
  return answers;
}

template <class T>
platform::OnSuccess<T> SettledBackendClient::forward(platform::OnSuccess<T> ok) {
  ++in_flight_;
  return [this, ok = std::move(ok)](const T& value) { frame_tasks_.post([ok, value] { ok(value); }); };
}

platform::OnError SettledBackendClient::forward(platform::OnError error) {
  return [this, error = std::move(error)](const platform::BackendError& failure) {
    frame_tasks_.post([error, failure] { error(failure); });
  };
}

// Each request counts once: forward(ok) counts it, forward(error) does not.
void SettledBackendClient::login_with_device(const std::string& device_id, bool create_account,
                                             platform::OnSuccess<platform::LoginResult> ok,
                                             platform::OnError error) {
  inner_.login_with_device(device_id, create_account, forward(std::move(ok)), forward(std::move(error)));
}
void SettledBackendClient::get_inventory(platform::OnSuccess<platform::Inventory> ok,
                                         platform::OnError error) {
  inner_.get_inventory(forward(std::move(ok)), forward(std::move(error)));
}
void SettledBackendClient::add_currency(const std::string& currency, int32_t amount,
                                        platform::OnSuccess<platform::CurrencyResult> ok,
                                        platform::OnError error) {
  inner_.add_currency(currency, amount, forward(std::move(ok)), forward(std::move(error)));
}
void SettledBackendClient::subtract_currency(const std::string& currency, int32_t amount,
                                             platform::OnSuccess<platform::CurrencyResult> ok,
                                             platform::OnError error) {
  inner_.subtract_currency(currency, amount, forward(std::move(ok)), forward(std::move(error)));
}
void SettledBackendClient::purchase_item(const std::string& catalog_version, const std::string& item_id,
                                         int32_t price, const std::string& currency,
                                         platform::OnSuccess<std::vector<platform::InventoryItem>> ok,
                                         platform::OnError error) {
  inner_.purchase_item(catalog_version, item_id, price, currency, forward(std::move(ok)),
                       forward(std::move(error)));
}
void SettledBackendClient::get_statistics(const std::vector<std::string>& names,
                                          platform::OnSuccess<std::vector<platform::StatisticValue>> ok,
                                          platform::OnError error) {
  inner_.get_statistics(names, forward(std::move(ok)), forward(std::move(error)));
}
void SettledBackendClient::update_statistics(const std::vector<platform::StatisticValue>& updates,
                                             platform::OnSuccess<platform::Empty> ok,
                                             platform::OnError error) {
  inner_.update_statistics(updates, forward(std::move(ok)), forward(std::move(error)));
}
void SettledBackendClient::get_leaderboard(const std::string& statistic, int32_t start, int32_t max_count,
                                           platform::OnSuccess<std::vector<platform::LeaderboardEntry>> ok,
                                           platform::OnError error) {
  inner_.get_leaderboard(statistic, start, max_count, forward(std::move(ok)), forward(std::move(error)));
}
void SettledBackendClient::get_profile(platform::OnSuccess<platform::Profile> ok, platform::OnError error) {
  inner_.get_profile(forward(std::move(ok)), forward(std::move(error)));
}
void SettledBackendClient::update_display_name(const std::string& display_name,
                                               platform::OnSuccess<std::string> ok, platform::OnError error) {
  inner_.update_display_name(display_name, forward(std::move(ok)), forward(std::move(error)));
}

}  // namespace app
