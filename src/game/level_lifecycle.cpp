// The four steps of a run: Pressstart begins one from the main panel, ClearLevel and GameOver end
// it (and end the tutorial run when it is on), Clearlevel_restart removes the old course and puts
// the mother duck, her chain, the panels and the steering back for the next run.
#include <cstdint>
#include <limits>
#include <string>

#include <glm/vec3.hpp>

#include "course/spawner.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/math/rotation.h"
#include "engine/physics/collider.h"
#include "game/gamemanager.h"
#include "gameplay/camera.h"
#include "gameplay/player.h"
#include "gameplay/touchmanager.h"

namespace {

// Where the mother duck starts every run, just before the course's first slot.
constexpr glm::vec3 kStartPosition{0.0f, 0.616f, -10.54f};

}  // namespace

void gamemanager::Pressstart() {
  Clearlevel_restart();
  mainpanel_UI->set_active(false);
  touchmanager->set_active(true);
  player->get_component<::player>()->set_enabled(true);
}

void gamemanager::Clearlevel_restart() {
  // Objects already gone (e.g. destroyed by an earlier restart) are skipped; the list is emptied
  // so it holds the new course only.
  auto& course = spawner->get_component<::spawner>()->allprefabs;
  for (const engine::ObjectRef& piece : course) {
    if (piece) scene().destroy(piece);
  }
  course.clear();

  player->transform().set_position(kStartPosition);
  player->transform().set_rotation(engine::quat_from_euler(glm::vec3(0.0f)));
  duckcount = 0;
  Preload();
  ClearlevelUI->set_active(false);
  gameover_UI->set_active(false);
  auto* mother = player->get_component<::player>();
  mother->LittleDucks.clear();
  mother->set_enabled(true);
  player->get_component<engine::BoxCollider>()->set_enabled(true);
  touchmanager->set_active(true);
  Reward_UIGroup->set_active(false);
}

void gamemanager::ClearLevel() {
  touchmanager->set_active(false);
  Camera->get_component<camera>()->set_enabled(false);
  set_label_text(ClearlevelUI_duckscountUI, std::to_string(duckcount));
  GrantCurrency("CO", duckcount);
  GrantCurrency("LA", 1);
  // A mirror already at the top of the 32-bit range stays there rather than wrapping negative.
  if (playerlevel_adjustment < std::numeric_limits<int32_t>::max()) playerlevel_adjustment += 1;
  UpdateLeaderBoard(duckcount);
  ListLeaderboard();
  ClearlevelUI->set_active(true);

  auto* steering = touchmanager->get_component<::touchmanager>();
  if (!steering->tutorialmode) return;
  tutorial_prize_button_ClearlevelUI->set_active(true);
  adx2_button->set_active(false);  // the tutorial run offers no coin doubling
  set_all_active(Disable_on_tutorial_Clearlevelpanel, false);
  GrantCurrency("LV", 1);
  steering->tutorialmode = false;
}

void gamemanager::GameOver() {
  gameover_UI->set_active(true);
  touchmanager->set_active(false);
  player->get_component<::player>()->set_enabled(false);

  auto* steering = touchmanager->get_component<::touchmanager>();
  if (!steering->tutorialmode) return;
  tutorial_prize_button_gameoverUI->set_active(true);
  set_all_active(Disable_on_tutorial_Gameoverpanel, false);
  steering->tutorialmode = false;
  GrantCurrency("LV", 1);
}
