// Buying a random duck for 100 coins: the coins are taken by a subtraction, one of the ducks
// 1 to 9 is drawn (owned ones included), obtained at the backend by a catalog purchase at price
// 0, and shown turning on the grant screen at once; its store button is unlocked when the
// purchase succeeds. Closing that screen returns to the main panel and also clears what the
// tutorial prize path may have left on screen.
#include "engine/core/scene.h"
#include "engine/render/mesh_renderer.h"
#include "game/gamemanager.h"
#include "game/hub_callback.h"
#include "profile/duck_numbers.h"

namespace game {

namespace {

void set_active(const engine::ObjectRef& object, bool active) {
  if (object) object->set_active(active);
}

}  // namespace

void gamemanager::BuyDuck() {
  if (coins < kDuckPrice) return;
  SubtractCurrency("CO", kDuckPrice);
  GrantDuck();
}

void gamemanager::GrantDuck() {
  // Half-open range: 10 is never drawn, each of 1..9 has the chance 1/9.
  const int32_t duck = scene().random().range(kFirstBuyableDuck, kLastBuyableDuck + 1);
  s_Renderer = showcaseplayercube;

  GrantItem(duck_item_id(duck));
  set_active(GrantDuckScreen, true);
  // The tutorial's hand pointed at the buy button; with the duck bought its step is over.
  set_active(tutorial_handcursorgroup, false);
  if (s_Renderer) {
    // material() gives the showcase its own copy, so the shared duck material keeps its skin.
    if (auto* renderer = s_Renderer->get_component<engine::MeshRenderer>())
      renderer->material().set_texture("_MainTex", duck_texture(duck));
  }
}

void gamemanager::GrantItem(const std::string& itemid) {
  // The price was paid by the subtraction; the purchase itself costs 0. Only its success unlocks
  // the duck: a failure, a purchase not sent behind a refused payment included, leaves the store
  // as it was.
  if (platform::BackendClient* client = backend()) {
    client->purchase_item(
        kDuckCatalogVersion, itemid, 0, "CO",
        hub_callback(*this,
                     [itemid](gamemanager& hub, const std::vector<platform::InventoryItem>&) {
                       for (int32_t duck = kFirstBuyableDuck; duck <= kLastBuyableDuck; ++duck)
                         if (duck_item_id(duck) == itemid) set_active(store_button_of(hub, duck), true);
                     }),
        [](const platform::BackendError&) {});
  }
}

void gamemanager::CloseGrantDuckScreen() {
  set_active(GrantDuckScreen, false);
  StorePanelToMainPanel();
  // Reached from the tutorial prize, the store may sit over panels that must not come back.
  set_active(gameover_UI, false);
  set_active(ClearlevelUI, false);
  set_active(tutorial_handcursorgroup, false);
}

void gamemanager::CheckandListStore() {
  // Kept as a public operation for scene controls that name it; the store needs no listing
  // because ownership comes with the profile load.
}

}  // namespace game
