// The hub fixture's steps (see hub_fixture.h); the scene itself is built by game_test::HubScene.
#include "hub_fixture.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/gamemanager.h"
#include "gameplay/player.h"

namespace game {

HubFixture::HubFixture() = default;

HubFixture::~HubFixture() = default;

void HubFixture::log_in(const std::string& account_id) {
  answer("login/device", platform::LoginResult{account_id, false});
}

void HubFixture::answer_inventory(std::map<std::string, int32_t> balances,
                                  std::vector<std::string> item_ids) {
  platform::Inventory inventory;
  inventory.balances = std::move(balances);
  int instance = 0;
  for (auto& id : item_ids)
    inventory.items.push_back({std::move(id), "instance-" + std::to_string(++instance), "1"});
  answer("inventory", std::move(inventory));
}

void HubFixture::press_start() {
  if (!hub().startbutton->active_in_hierarchy()) {
    ADD_FAILURE() << "press_start: the start button is not on screen (main panel hidden)";
    return;
  }
  hub().startbutton->get_component<engine::Button>()->click();
  run_frames(1);
}

void HubFixture::return_to_main_panel() {
  if (shown(hub().ClearlevelUI)) hub().ClearLevelPanelToMainPanel();
  if (shown(hub().gameover_UI)) hub().GameOverPanelToMainPanel();
  run_frames(1);
}

std::string HubFixture::text_of(const engine::ObjectRef& label) const {
  return label->get_component<engine::Text>()->text;
}

bool HubFixture::shown(const engine::ObjectRef& object) { return object && object->active_self(); }

std::vector<std::string> HubFixture::log_since(size_t from) {
  std::vector<std::string> texts = log_texts();
  if (from >= texts.size()) return {};
  return {texts.begin() + static_cast<std::ptrdiff_t>(from), texts.end()};
}

void HubFixture::fill_chain(int count) {
  auto& chain = mother_duck().LittleDucks;
  for (int i = 0; i < count; ++i) chain.push_back(scene.create_object("ChainDuckling" + std::to_string(i)));
}

}  // namespace game
