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
// How a failed try is tried again. A try "fails" in transport (no connection, timeout, connection
// cut), or is answered 408, 429 or 5xx (the server's own "try again later"); any other answer is
// final. Each further try waits longer (doubling, with jitter, as the answer's Retry-After asks).
//   until_answered      the login: tried again with the outbox's back-off for as long as the game
//                       runs, so a game started while its backend is away logs in once it is back;
//                       its callback runs at the final answer (a success or a refusal)
//   a_few_times         up to HttpBackendSettings::max_attempts tries, then the failure is the answer
//   until_acknowledged  a write: queued in the ordered outbox (write_outbox.h), kept on disk, and
//                       tried for as long as the game runs and again at its next start
enum class Retry { until_answered, a_few_times, until_acknowledged };
// A purchase whose price is paid by the subtraction queued right before it: when the server
// refuses that subtraction for want of funds, the purchase is not sent ("payment_refused").
enum class Payment { none, by_preceding_subtraction };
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
  Payment payment = Payment::none;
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

// The login is tried until it is answered, reads a few times, writes until the server
// acknowledges them, with their key.
// clang-format off
struct LoginWithDevice : CallTypes<DeviceLogin, LoginResult> {
  static constexpr CallRow row{"login_with_device", Method::post, "login/device",
                               Effect::read, Retry::until_answered, Session::opens};
};
struct GetInventory : CallTypes<NoArguments, Inventory> {
  static constexpr CallRow row{"get_inventory", Method::get, "inventory",
                               Effect::read, Retry::a_few_times, Session::needed};
};
struct AddCurrency : CallTypes<CurrencyChange, CurrencyResult> {
  static constexpr CallRow row{"add_currency", Method::post, "currency/add",
                               Effect::write, Retry::until_acknowledged, Session::needed};
};
struct SubtractCurrency : CallTypes<CurrencyChange, CurrencyResult> {
  static constexpr CallRow row{"subtract_currency", Method::post, "currency/subtract",
                               Effect::write, Retry::until_acknowledged, Session::needed};
};
struct PurchaseItem : CallTypes<ItemPurchase, std::vector<InventoryItem>> {
  static constexpr CallRow row{"purchase_item", Method::post, "purchase",
                               Effect::write, Retry::until_acknowledged, Session::needed,
                               Payment::by_preceding_subtraction};
};
struct GetStatistics : CallTypes<StatisticNames, std::vector<StatisticValue>> {
  static constexpr CallRow row{"get_statistics", Method::post, "statistics/get",
                               Effect::read, Retry::a_few_times, Session::needed};
};
struct UpdateStatistics : CallTypes<StatisticUpdates, Empty> {
  static constexpr CallRow row{"update_statistics", Method::post, "statistics/update",
                               Effect::write, Retry::until_acknowledged, Session::needed};
};
struct GetLeaderboard : CallTypes<LeaderboardPage, std::vector<LeaderboardEntry>> {
  static constexpr CallRow row{"get_leaderboard", Method::get, "leaderboard/{statistic}?start&max",
                               Effect::read, Retry::a_few_times, Session::needed};
};
struct GetProfile : CallTypes<NoArguments, Profile> {
  static constexpr CallRow row{"get_profile", Method::get, "profile",
                               Effect::read, Retry::a_few_times, Session::needed};
};
struct UpdateDisplayName : CallTypes<DisplayNameChange, std::string> {
  static constexpr CallRow row{"update_display_name", Method::post, "profile/display-name",
                               Effect::write, Retry::until_acknowledged, Session::needed};
};
// clang-format on

template <class... Calls>
struct CallList {};

// Every call, in the order of the wire contract.
using BackendCalls = CallList<LoginWithDevice, GetInventory, AddCurrency, SubtractCurrency, PurchaseItem,
                              GetStatistics, UpdateStatistics, GetLeaderboard, GetProfile, UpdateDisplayName>;

// ---- Walking the table ----

// The outbox is the writes' one path: every write is retried until acknowledged, and nothing else
// is; only a write can be paid for by the write before it.
template <class... Calls>
constexpr bool writes_are_kept_until_acknowledged(CallList<Calls...>) {
  return (((Calls::row.effect == Effect::write) == (Calls::row.retry == Retry::until_acknowledged)) && ...) &&
         ((Calls::row.payment == Payment::none || Calls::row.effect == Effect::write) && ...);
}
static_assert(writes_are_kept_until_acknowledged(BackendCalls{}),
              "a write's row must say Retry::until_acknowledged, and only a write's");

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

// The row of the call named `name` ("add_currency"), or nullptr when the table has none.
inline const CallRow* row_named(const std::string& name) {
  const CallRow* found = nullptr;
  for_each_call([&](auto call) {
    if (name == decltype(call)::row.name) found = &decltype(call)::row;
  });
  return found;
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
