// The game's narrow interface to the game backend. Every call returns at once; exactly one of
// its two callbacks runs later on the main thread (frame step 2), never inside the call.
// Answers of calls in flight together arrive in any order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A failed request, as the backend or the transport reported it.
struct BackendError {
  std::string route;    // e.g. "/currency/add"
  int http_status = 0;  // 0 for a transport failure or a request refused before sending
  std::string code;     // e.g. "insufficient_funds", "network_error", "not_logged_in"
  std::string message;
};

// One line: "<route>: <status> <code>: <message>", or "<route>: network error: <what failed>".
std::string error_report(const BackendError& error);

struct LoginResult {
  std::string account_id;
  bool newly_created = false;
};

struct InventoryItem {
  std::string item_id;
  std::string instance_id;
  std::string catalog_version;
};

struct Inventory {
  std::vector<InventoryItem> items;
  std::map<std::string, int32_t> balances;
};

struct CurrencyResult {
  std::string currency;
  int32_t balance = 0;
};

struct StatisticValue {
  std::string name;
  int32_t value = 0;
};

struct LeaderboardEntry {
  std::string account_id;
  std::optional<std::string> display_name;
  int32_t position = 0;
  int32_t value = 0;
};

struct Profile {
  std::string account_id;
  std::optional<std::string> display_name;
};

template <class T>
using OnSuccess = std::function<void(const T&)>;
using OnError = std::function<void(const BackendError&)>;
struct Empty {};

class BackendClient {
 public:
  virtual ~BackendClient() = default;

  virtual const std::string& title_id() const = 0;
  virtual void set_title_id(std::string title_id) = 0;

  virtual void login_with_device(const std::string& device_id, bool create_account, OnSuccess<LoginResult> ok,
                                 OnError error) = 0;
  virtual void get_inventory(OnSuccess<Inventory> ok, OnError error) = 0;
  virtual void add_currency(const std::string& currency, int32_t amount, OnSuccess<CurrencyResult> ok,
                            OnError error) = 0;
  virtual void subtract_currency(const std::string& currency, int32_t amount, OnSuccess<CurrencyResult> ok,
                                 OnError error) = 0;
  virtual void purchase_item(const std::string& catalog_version, const std::string& item_id, int32_t price,
                             const std::string& currency, OnSuccess<std::vector<InventoryItem>> ok,
                             OnError error) = 0;
  virtual void get_statistics(const std::vector<std::string>& names,
                              OnSuccess<std::vector<StatisticValue>> ok, OnError error) = 0;
  virtual void update_statistics(const std::vector<StatisticValue>& updates, OnSuccess<Empty> ok,
                                 OnError error) = 0;
  virtual void get_leaderboard(const std::string& statistic, int32_t start, int32_t max_count,
                               OnSuccess<std::vector<LeaderboardEntry>> ok, OnError error) = 0;
  virtual void get_profile(OnSuccess<Profile> ok, OnError error) = 0;
  virtual void update_display_name(const std::string& display_name, OnSuccess<std::string> ok,
                                   OnError error) = 0;
};

}  // namespace platform
