// A whole game scene built in code: the hub with every object it refers to (panels, labels,
// store, leaderboard, tutorial objects), the mother duck, steering, camera, a small real course
// (the course builder's templates: trap slots with ducklings and traps, river and bank segments),
// the finish line and the ad manager, over the unit-test services.
//
// The start state is the menu: main panel shown; the clear-level, game-over, store and
// leaderboard panels, grant screen and reward group hidden; steering inactive; the mother duck's
// `player` component disabled. Nothing runs until the first frame, so a caller may set fields.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/object_ref.h"
#include "game/gamemanager.h"
#include "support/game/course_builder.h"
#include "support/game/fake_services.h"

namespace game {
class admobmanager;
class player;
class spawner;
class touchmanager;
}  // namespace game

namespace game_test {

struct HubScene : FakeServiceScene {
  explicit HubScene(uint64_t seed = 7);

  // The course's shape in this scene: one small and one lasting trap shared by both course
  // kinds, scenery markers 4 apart, three river and three bank segments.
  static CourseShape course_shape();

  game::gamemanager& hub() const;
  game::player& mother_duck() const;
  game::touchmanager& steering() const;
  game::spawner& course() const;
  game::admobmanager& ad_manager() const;

  // ---- Objects (world) ----
  engine::ObjectRef hub_object;
  engine::ObjectRef player_object;  // the mother duck
  engine::ObjectRef steering_object;
  engine::ObjectRef hand_cursor;  // touchmanager's tutorial_handcursor
  engine::ObjectRef camera_object;
  engine::ObjectRef spawner_object;
  engine::ObjectRef finish_line;
  engine::ObjectRef ad_object;
  engine::ObjectRef noads_prompt;
  engine::ObjectRef canvas;
  std::vector<engine::ObjectRef> store_buttons;  // 0 to 10; buttons 1 to 9 start inactive

  // ---- Templates ----
  CourseTemplates course_templates;
  engine::ObjectRef duckling_template;     // course_templates.duckling_template
  engine::ObjectRef small_trap_template;   // the one small trap
  engine::ObjectRef lasted_trap_template;  // the one lasting trap
  engine::ObjectRef leaderboard_row_template;
  engine::ObjectRef coin_template;

 private:
  void build_world();
  void build_ui();
};

}  // namespace game_test
