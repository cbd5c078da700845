// The in-memory backend client of the game's unit tests: records requests, answers on demand.
#include "platform/backend/fake_backend_client.h"

namespace platform {

void FakeBackendClient::login_with_device(const std::string& device_id, bool create_account,
                                          OnSuccess<LoginResult> ok, OnError error) {
  record("login/device", {{"device_id", device_id}, {"create_account", create_account}}, std::move(ok),
         std::move(error));
}

void FakeBackendClient::get_inventory(OnSuccess<Inventory> ok, OnError error) {
  record("inventory", nlohmann::json::object(), std::move(ok), std::move(error));
}

void FakeBackendClient::add_currency(const std::string& currency, int32_t amount,
                                     OnSuccess<CurrencyResult> ok, OnError error) {
  record("currency/add", {{"currency", currency}, {"amount", amount}}, std::move(ok), std::move(error));
}

void FakeBackendClient::subtract_currency(const std::string& currency, int32_t amount,
                                          OnSuccess<CurrencyResult> ok, OnError error) {
  record("currency/subtract", {{"currency", currency}, {"amount", amount}}, std::move(ok), std::move(error));
}

void FakeBackendClient::purchase_item(const std::string& catalog_version, const std::string& item_id,
                                      int32_t price, const std::string& currency,
                                      OnSuccess<std::vector<InventoryItem>> ok, OnError error) {
  record(
      "purchase",
      {{"catalog_version", catalog_version}, {"item_id", item_id}, {"price", price}, {"currency", currency}},
      std::move(ok), std::move(error));
}

void FakeBackendClient::get_statistics(const std::vector<std::string>& names,
                                       OnSuccess<std::vector<StatisticValue>> ok, OnError error) {
  record("statistics/get", {{"names", names}}, std::move(ok), std::move(error));
}

void FakeBackendClient::update_statistics(const std::vector<StatisticValue>& updates, OnSuccess<Empty> ok,
                                          OnError error) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& update : updates) list.push_back({{"name", update.name}, {"value", update.value}});
  record("statistics/update", {{"updates", list}}, std::move(ok), std::move(error));
}

void FakeBackendClient::get_leaderboard(const std::string& statistic, int32_t start, int32_t max_count,
                                        OnSuccess<std::vector<LeaderboardEntry>> ok, OnError error) {
  record("leaderboard", {{"statistic", statistic}, {"start", start}, {"max", max_count}}, std::move(ok),
         std::move(error));
}

void FakeBackendClient::get_profile(OnSuccess<Profile> ok, OnError error) {
  record("profile", nlohmann::json::object(), std::move(ok), std::move(error));
}

void FakeBackendClient::update_display_name(const std::string& display_name, OnSuccess<std::string> ok,
                                            OnError error) {
  record("profile/display-name", {{"display_name", display_name}}, std::move(ok), std::move(error));
}

std::vector<std::string> FakeBackendClient::kinds() const {
  std::vector<std::string> out;
  out.reserve(requests_.size());
  for (const auto& request : requests_) out.push_back(request.kind);
  return out;
}

size_t FakeBackendClient::count(const std::string& kind) const {
  size_t n = 0;
  for (const auto& request : requests_) n += request.kind == kind ? 1 : 0;
  return n;
}

const FakeRequest& FakeBackendClient::last(const std::string& kind) const {
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if (it->kind == kind) return *it;
  }
  throw std::out_of_range("fake backend: no \"" + kind + "\" request was made");
}

std::vector<size_t> FakeBackendClient::pending(const std::string& kind) const {
  std::vector<size_t> out;
  for (const auto& request : requests_) {
    if (!request.answered && (kind.empty() || request.kind == kind)) out.push_back(request.index);
  }
  return out;
}

FakeRequest& FakeBackendClient::take(size_t index) {
  if (index >= requests_.size()) {
    throw std::logic_error("fake backend: there is no request " + std::to_string(index) + " (" +
                           std::to_string(requests_.size()) + " made)");
  }
  FakeRequest& request = requests_[index];
  if (request.answered) {
    throw std::logic_error("fake backend: request " + std::to_string(index) + " (" + request.kind +
                           ") was already answered");
  }
  return request;
}

void FakeBackendClient::fail(size_t index, BackendError error) {
  FakeRequest& request = take(index);
  if (error.route.empty()) error.route = "/" + request.kind;
  request.answered = true;
  tasks_.post([callback = errors_[index], error = std::move(error)] {
    if (callback) callback(error);
  });
}

void FakeBackendClient::fail(size_t index, const std::string& code, const std::string& message) {
  fail(index, BackendError{"", 400, code, message});
}

void FakeBackendClient::fail_network(size_t index, const std::string& what) {
  fail(index, BackendError{"", 0, "network_error", what});
}

}  // namespace platform
