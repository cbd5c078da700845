// The game's narrow interface to the game backend. Every call returns at once; exactly one of
// its two callbacks runs later on the main thread (frame step 2), never inside the call.
// Answers of calls in flight together arrive in any order, but writes (the rows with
// Effect::write) reach the backend one after the other in the order they were made.
//
// The calls are the rows of backend_calls.h. A client implements one send path for all of them;
// the named helpers below are one line each over the table, for the game code to read plainly:
//   backend.add_currency("CO", 5, ok, error);
//   backend.call<platform::AddCurrency>({"CO", 5}, ok, error);  // the same call
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/backend/any_call.h"
#include "platform/backend/backend_calls.h"
#include "platform/backend/backend_types.h"

namespace platform {

class BackendClient {
 public:
  virtual ~BackendClient() = default;

  virtual const std::string& title_id() const = 0;
  virtual void set_title_id(std::string title_id) = 0;

  // The one way every call is made.
  virtual void send(AnyCall call) = 0;

  // The writes made and not acknowledged by the backend yet (main thread; cheap enough for
  // every frame). A client that holds no writes answers {0, false}.
  virtual PendingWrites pending_writes() const = 0;

  template <class Call>
  void call(typename Call::Request request, OnSuccess<typename Call::Answer> ok, OnError error) {
    send(AnyCall::of<Call>(std::move(request), std::move(ok), std::move(error)));
  }

  // ---- The calls by name ----
  void login_with_device(const std::string& device_id, bool create_account, OnSuccess<LoginResult> ok,
                         OnError error) {
    call<LoginWithDevice>({device_id, create_account}, std::move(ok), std::move(error));
  }
  void get_inventory(OnSuccess<Inventory> ok, OnError error) {
    call<GetInventory>({}, std::move(ok), std::move(error));
  }
  void add_currency(const std::string& currency, int32_t amount, OnSuccess<CurrencyResult> ok,
                    OnError error) {
    call<AddCurrency>({currency, amount}, std::move(ok), std::move(error));
  }
  void subtract_currency(const std::string& currency, int32_t amount, OnSuccess<CurrencyResult> ok,
                         OnError error) {
    call<SubtractCurrency>({currency, amount}, std::move(ok), std::move(error));
  }
  void purchase_item(const std::string& catalog_version, const std::string& item_id, int32_t price,
                     const std::string& currency, OnSuccess<std::vector<InventoryItem>> ok, OnError error) {
    call<PurchaseItem>({catalog_version, item_id, price, currency}, std::move(ok), std::move(error));
  }
  void get_statistics(const std::vector<std::string>& names, OnSuccess<std::vector<StatisticValue>> ok,
                      OnError error) {
    call<GetStatistics>({names}, std::move(ok), std::move(error));
  }
  void update_statistics(const std::vector<StatisticValue>& updates, OnSuccess<Empty> ok, OnError error) {
    call<UpdateStatistics>({updates}, std::move(ok), std::move(error));
  }
  void get_leaderboard(const std::string& statistic, int32_t start, int32_t max_count,
                       OnSuccess<std::vector<LeaderboardEntry>> ok, OnError error) {
    call<GetLeaderboard>({statistic, start, max_count}, std::move(ok), std::move(error));
  }
  void get_profile(OnSuccess<Profile> ok, OnError error) {
    call<GetProfile>({}, std::move(ok), std::move(error));
  }
  void update_display_name(const std::string& display_name, OnSuccess<std::string> ok, OnError error) {
    call<UpdateDisplayName>({display_name}, std::move(ok), std::move(error));
  }
};

}  // namespace platform
