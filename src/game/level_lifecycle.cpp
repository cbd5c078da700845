// The four steps of a run: Pressstart begins one from the main panel, ClearLevel and GameOver end
// it (and end the tutorial run when it is on, hiding its hand cursor for good), Clearlevel_restart
// removes the old course and puts the mother duck, her chain, the panels and the steering back for
// the next run.
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "game/gamemanager.h"
#include "gameplay/camera.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"

namespace game {

namespace {

// Where the mother duck starts every run, just before the course's first slot.
constexpr glm::vec3 kStartPosition{0.0f, 0.616f, -10.54f};

}  // namespace

void gamemanager::Pressstart() {
  Clearlevel_restart();
  set_object_active(mainpanel_UI, false);
  set_object_active(touchmanager, true);
  if (auto* mother = component_of<game::player>(player)) mother->set_enabled(true);
}

void gamemanager::Clearlevel_restart() {
  // Objects already gone (e.g. destroyed by an earlier restart) are skipped; the list is emptied
  // so it holds the new course only.
  if (auto* layout = component_of<game::spawner>(spawner)) {
    for (const engine::ObjectRef& piece : layout->allprefabs) {
      if (piece) scene().destroy(piece);
    }
    layout->allprefabs.clear();
  }

  if (player) {
    player->transform().set_position(kStartPosition);
    player->transform().set_rotation(engine::quat_from_euler(glm::vec3(0.0f)));
  }
  duckcount = 0;
  Preload();
  set_object_active(ClearlevelUI, false);
  set_object_active(gameover_UI, false);
  if (auto* mother = component_of<game::player>(player)) {
    mother->LittleDucks.clear();
    mother->set_enabled(true);
  }
  if (auto* body = component_of<engine::BoxCollider>(player)) body->set_enabled(true);
  set_object_active(touchmanager, true);
  set_object_active(Reward_UIGroup, false);
  level_reward_open_ = false;
}

void gamemanager::ClearLevel() {
  set_object_active(touchmanager, false);
  if (auto* follow = component_of<camera>(Camera)) follow->set_enabled(false);
  set_label_text(ClearlevelUI_duckscountUI, std::to_string(duckcount));
  GrantCurrency("CO", duckcount);
  GrantCurrency("LA", 1);  // raises playerlevel_adjustment at once, like the coins
  UpdateLeaderBoard(duckcount);
  ListLeaderboard();
  set_object_active(ClearlevelUI, true);
  level_reward_open_ = true;

  // The end of the tutorial run: a prize in place of part of the panel, and the first level.
  auto* steering = component_of<game::touchmanager>(touchmanager);
  if (steering == nullptr || !steering->tutorialmode) return;
  set_object_active(tutorial_prize_button_ClearlevelUI, true);
  set_object_active(adx2_button, false);  // the tutorial run offers no coin doubling
  level_reward_open_ = false;
  set_all_active(Disable_on_tutorial_Clearlevelpanel, false);
  GrantCurrency("LV", 1);
  steering->tutorialmode = false;
  // A finger lifted during the tutorial run showed the hand again; it belongs to that run only.
  set_object_active(steering->tutorial_handcursor, false);
}

void gamemanager::GameOver() {
  set_object_active(gameover_UI, true);
  set_object_active(touchmanager, false);
  if (auto* mother = component_of<game::player>(player)) mother->set_enabled(false);

  auto* steering = component_of<game::touchmanager>(touchmanager);
  if (steering == nullptr || !steering->tutorialmode) return;
  set_object_active(tutorial_prize_button_gameoverUI, true);
  set_all_active(Disable_on_tutorial_Gameoverpanel, false);
  steering->tutorialmode = false;
  set_object_active(steering->tutorial_handcursor, false);
  GrantCurrency("LV", 1);
}

}  // namespace game
