// Adding to and subtracting from the player's virtual-currency balances at the backend. The
// local copies (`coins` for "CO", `playerlevel` for "LV", `playerlevel_adjustment` for "LA")
// change as the request is sent, so the screen reacts at once, and then follow the backend's
// answers: a success sets the copy to the balance it carries (plus the local changes still
// waiting for their answers); an addition that finally fails is taken back. A subtraction only
// lowers coins locally, and a failed one stays lowered until the next answer or profile load.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/scene.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"

namespace game {

namespace {

// 32-bit balances: a change past the range stops at its end instead of wrapping round (the
// backend refuses such a change anyway, so the mirror must not turn a huge balance negative).
int32_t clamped(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t* gamemanager::local_copy_of(const std::string& currency) {
  if (currency == "CO") return &coins;
  if (currency == "LV") return &playerlevel;
  if (currency == "LA") return &playerlevel_adjustment;
  return nullptr;
}

// Returns the change actually made (less than asked at the ends of the range), which is what an
// answer later settles or takes back.
int64_t gamemanager::change_local_copy(const std::string& currency, int64_t change) {
  int32_t* local = local_copy_of(currency);
  if (local == nullptr) return 0;
  const int32_t before = *local;
  *local = clamped(int64_t{before} + change);
  return int64_t{*local} - before;
}

void gamemanager::settle_currency_change(const std::string& currency, int64_t local_change,
                                         std::optional<int32_t> balance) {
  int32_t* local = local_copy_of(currency);
  if (local == nullptr) return;
  int64_t& unanswered = unanswered_changes_[currency];
  unanswered -= local_change;
  if (balance) *local = clamped(int64_t{*balance} + unanswered);
}

void gamemanager::GrantCurrency(const std::string& currency, int32_t amount) {
  const int64_t raised = change_local_copy(currency, amount);
  // The callbacks keep their own copy of code, amount and raise: several grants can be in flight.
  if (platform::BackendClient* client = backend()) {
    unanswered_changes_[currency] += raised;
    client->add_currency(
        currency, amount,
        hub_callback(*this,
                     [currency, amount, raised](gamemanager& hub, const platform::CurrencyResult& result) {
                       hub.scene().log().info("successfully added user currency name: " + currency +
                                              " amount " + std::to_string(amount));
                       hub.settle_currency_change(currency, raised, result.balance);
                     }),
        hub_callback(*this, [currency, raised](gamemanager& hub, const platform::BackendError&) {
          hub.scene().log().info("error at adding other currencies");
          hub.settle_currency_change(currency, raised, std::nullopt);
          hub.change_local_copy(currency, -raised);
        }));
  }
}

void gamemanager::SubtractCurrency(const std::string& currency, int32_t amount) {
  // Only coins have a local copy that a subtraction lowers; "LV" is never lowered locally.
  const int64_t lowered = currency == "CO" ? change_local_copy(currency, -int64_t{amount}) : 0;
  if (platform::BackendClient* client = backend()) {
    unanswered_changes_[currency] += lowered;
    client->subtract_currency(
        currency, amount,
        hub_callback(*this,
                     [currency, amount, lowered](gamemanager& hub, const platform::CurrencyResult& result) {
                       hub.scene().log().info("successfully decreased " + currency + " by " +
                                              std::to_string(amount));
                       hub.settle_currency_change(currency, lowered, result.balance);
                     }),
        hub_callback(*this, [currency, lowered](gamemanager& hub, const platform::BackendError&) {
          hub.settle_currency_change(currency, lowered, std::nullopt);
        }));
  }
}

}  // namespace game
