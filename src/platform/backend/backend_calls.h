// The table of backend calls: one entry per call, naming its request and answer types and its
// row (route, method, whether it writes, whether it is retried, how it stands to the session).
// Every client is driven from this table through one send path (BackendClient::send), so a new
// call is one entry here, its JSON coding in backend_wire, its route on the server and the game
// code that makes it. The rows mirror the server's route table (src/server/api.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/backend/backend_types.h"

namespace platform {

enum class Method { get, post };
// A write changes the account and carries an Idempotency-Key, the same on every try, so the
// server applies it once however often it is sent.
enum class Effect { read, write };
// Whether a transport failure (no connection, timeout, connection cut) is tried again.
enum class Retry { never, on_transport_failure };
// The call that opens the session is sent without a ticket, and its answer holds the ticket;
// every other call needs the session.
enum class Session { opens, needed };

struct CallRow {
  const char* name;  // as the interface names it: "add_currency"
  Method method;
  // The path after /v1/{title}/: "{field}" is that field of the request as a path segment; the
  // fields listed after '?' (split by '&') are sent as a query, "field=value". Values are
  // percent-encoded on the wire.
  const char* route;
  Effect effect;
  Retry retry;
  Session session;
};

// ---- Requests ----

struct NoArguments {};
struct DeviceLogin {
  std::string device_id;
  bool create_account = true;
};
struct CurrencyChange {
  std::string currency;
  int32_t amount = 0;
};
struct ItemPurchase {
  std::string catalog_version;
  std::string item_id;
  int32_t price = 0;
  std::string currency;
};
struct StatisticNames {
  std::vector<std::string> names;
};
struct StatisticUpdates {
  std::vector<StatisticValue> updates;
};
struct LeaderboardPage {
  std::string statistic;
  int32_t start = 0;
  int32_t max = 0;
};
struct DisplayNameChange {
  std::string display_name;
};

// ---- The calls ----

template <class RequestType, class AnswerType>
struct CallTypes {
  using Request = RequestType;
  using Answer = AnswerType;
};

// Today every call but the login is retried after a transport failure, writes with their key.
// clang-format off
struct LoginWithDevice : CallTypes<DeviceLogin, LoginResult> {
  static constexpr CallRow row{"login_with_device", Method::post, "login/device",
                               Effect::read, Retry::never, Session::opens};
};
struct GetInventory : CallTypes<NoArguments, Inventory> {
  static constexpr CallRow row{"get_inventory", Method::get, "inventory",
                               Effect::read, Retry::on_transport_failure, Session::needed};
};
struct AddCurrency : CallTypes<CurrencyChange, CurrencyResult> {
  static constexpr CallRow row{"add_currency", Method::post, "currency/add",
                               Effect::write, Retry::on_transport_failure, Session::needed};
};
struct SubtractCurrency : CallTypes<CurrencyChange, CurrencyResult> {
  static constexpr CallRow row{"subtract_currency", Method::post, "currency/subtract",
                               Effect::write, Retry::on_transport_failure, Session::needed};
};
struct PurchaseItem : CallTypes<ItemPurchase, std::vector<InventoryItem>> {
  static constexpr CallRow row{"purchase_item", Method::post, "purchase",
                               Effect::write, Retry::on_transport_failure, Session::needed};
};
struct GetStatistics : CallTypes<StatisticNames, std::vector<StatisticValue>> {
  static constexpr CallRow row{"get_statistics", Method::post, "statistics/get",
                               Effect::read, Retry::on_transport_failure, Session::needed};
};
struct UpdateStatistics : CallTypes<StatisticUpdates, Empty> {
  static constexpr CallRow row{"update_statistics", Method::post, "statistics/update",
                               Effect::write, Retry::on_transport_failure, Session::needed};
};
struct GetLeaderboard : CallTypes<LeaderboardPage, std::vector<LeaderboardEntry>> {
  static constexpr CallRow row{"get_leaderboard", Method::get, "leaderboard/{statistic}?start&max",
                               Effect::read, Retry::on_transport_failure, Session::needed};
};
struct GetProfile : CallTypes<NoArguments, Profile> {
  static constexpr CallRow row{"get_profile", Method::get, "profile",
                               Effect::read, Retry::on_transport_failure, Session::needed};
};
struct UpdateDisplayName : CallTypes<DisplayNameChange, std::string> {
  static constexpr CallRow row{"update_display_name", Method::post, "profile/display-name",
                               Effect::write, Retry::on_transport_failure, Session::needed};
};
// clang-format on

template <class... Calls>
struct CallList {};

// Every call, in the order of the wire contract.
using BackendCalls = CallList<LoginWithDevice, GetInventory, AddCurrency, SubtractCurrency, PurchaseItem,
                              GetStatistics, UpdateStatistics, GetLeaderboard, GetProfile, UpdateDisplayName>;

// ---- Walking the table ----

template <class Call, class... Calls>
constexpr bool in_list(CallList<Calls...>) {
  return (std::is_same_v<Call, Calls> || ...);
}
template <class Call>
inline constexpr bool is_backend_call = in_list<Call>(BackendCalls{});

// Runs f(Call{}) for every call of the table, in order.
template <class F, class... Calls>
void for_each_call(F&& f, CallList<Calls...>) {
  (f(Calls{}), ...);
}
template <class F>
void for_each_call(F&& f) {
  for_each_call(f, BackendCalls{});
}

// Runs f(Call{}) for the call whose row is `row`; false when no call of the table has it.
template <class F>
bool with_call_of(const CallRow& row, F&& f) {
  bool found = false;
  for_each_call([&](auto call) {
    if (!found && &decltype(call)::row == &row) {
      found = true;
      f(call);
    }
  });
  return found;
}

// The route's fixed start, before its first field: "leaderboard" for the leaderboard.
inline std::string route_stem(const CallRow& row) {
  const std::string route(row.route);
  std::string stem = route.substr(0, route.find_first_of("{?"));
  while (!stem.empty() && stem.back() == '/') stem.pop_back();
  return stem;
}

}  // namespace platform
