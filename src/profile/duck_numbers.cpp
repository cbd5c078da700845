// Number-to-field tables of the ducks: the skin textures and the store buttons are separate
// named fields of the hub (the scene names them one by one), so they are looked up here.
#include "profile/duck_numbers.h"

#include <array>
#include <cassert>

#include "game/gamemanager.h"

namespace game {

std::string duck_item_id(int32_t duck) { return "duck" + std::to_string(duck); }

engine::ObjectRef& store_button_of(gamemanager& hub, int32_t duck) {
  static constexpr std::array<engine::ObjectRef gamemanager::*, 9> kButtons = {
      &gamemanager::storebutton_duck1, &gamemanager::storebutton_duck2, &gamemanager::storebutton_duck3,
      &gamemanager::storebutton_duck4, &gamemanager::storebutton_duck5, &gamemanager::storebutton_duck6,
      &gamemanager::storebutton_duck7, &gamemanager::storebutton_duck8, &gamemanager::storebutton_duck9};
  assert(duck >= kFirstBuyableDuck && duck <= kLastBuyableDuck);
  return hub.*kButtons[static_cast<size_t>(duck - kFirstBuyableDuck)];
}

const engine::TextureRef& gamemanager::duck_texture(int32_t duck) const {
  static constexpr std::array<engine::TextureRef gamemanager::*, 11> kTextures = {
      &gamemanager::duck0, &gamemanager::duck1, &gamemanager::duck2, &gamemanager::duck3,
      &gamemanager::duck4, &gamemanager::duck5, &gamemanager::duck6, &gamemanager::duck7,
      &gamemanager::duck8, &gamemanager::duck9, &gamemanager::duck10};
  assert(duck >= 0 && duck <= kLastDuck);
  return this->*kTextures[static_cast<size_t>(duck)];
}

}  // namespace game
