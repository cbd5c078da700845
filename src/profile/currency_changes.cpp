// Adding to and subtracting from the player's virtual-currency balances at the backend. The
// local mirrors (`coins` for "CO", `playerlevel` for "LV") change as the request is sent, never
// on the answer, and nothing is rolled back when the backend refuses: the next start of the
// game reads the real balances again.
#include <cstdint>
#include <limits>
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

void gamemanager::GrantCurrency(const std::string& currency, int32_t amount) {
  // The callbacks keep their own copy of code and amount: several grants can be in flight.
  if (platform::BackendClient* client = backend()) {
    client->add_currency(
        currency, amount,
        hub_callback(*this,
                     [currency, amount](gamemanager& hub, const platform::CurrencyResult&) {
                       hub.scene().log().info("successfully added user currency name: " + currency +
                                              " amount " + std::to_string(amount));
                     }),
        hub_callback(*this, [](gamemanager& hub, const platform::BackendError&) {
          hub.scene().log().info("error at adding other currencies");
        }));
  }
  if (currency == "CO") {
    coins = clamped(int64_t{coins} + amount);
  } else if (currency == "LV") {
    playerlevel = clamped(int64_t{playerlevel} + amount);
  }
}

void gamemanager::SubtractCurrency(const std::string& currency, int32_t amount) {
  // Only coins have a local copy that a subtraction lowers; "LV" is never lowered locally.
  if (currency == "CO") coins = clamped(int64_t{coins} - amount);
  if (platform::BackendClient* client = backend()) {
    client->subtract_currency(
        currency, amount,
        hub_callback(*this,
                     [currency, amount](gamemanager& hub, const platform::CurrencyResult&) {
                       hub.scene().log().info("successfully decreased " + currency + " by " +
                                              std::to_string(amount));
                     }),
        [](const platform::BackendError&) {});
  }
}

}  // namespace game
