// `--autoplay`: a bot that plays as a finger would, through the touch input only. Between runs
// it taps the buttons a player would (start, back to the menu, the tutorial prize, buying the
// first duck, closing the grant screen); during a run it keeps one finger down and drags it so
// that the mother duck heads for the ducklings ahead and around the traps that end the run.
// It reads the scene to decide, as a player reads the screen, but acts only through touches.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <ostream>
#include <vector>

#include "app/game/autoplay_path.h"
#include "app/game/hub_view.h"
#include "engine/core/object_ref.h"
#include "engine/core/scene.h"
#include "engine/input/touch_input.h"

namespace app {

class AutoplayBot {
 public:
  // With `record`, every touch the bot makes is also written there as a replay line.
  explicit AutoplayBot(std::ostream* record = nullptr);
  // Injects this frame's touches; call before every frame.
  void before_frame(engine::Scene& scene);

 private:
  struct Obstacle {
    engine::ObjectRef object;
    enum class Kind { duckling, small_trap, lasting_trap } kind;
  };

  void play_menus(engine::Scene& scene, engine::Component& hub);
  void steer(engine::Scene& scene, engine::Component& hub, engine::Component& steering);
  float choose_heading(engine::Scene& scene, const engine::GameObject& duck, glm::vec3 velocity);
  void refresh_obstacles(engine::Scene& scene);
  bool tap_button_with_operation(engine::Scene& scene, const char* operation);
  void lift_finger(engine::Scene& scene);
  void touch(engine::Scene& scene, engine::TouchPhase phase, glm::vec2 position);

  std::ostream* record_ = nullptr;

  engine::ObjectRef hub_object_;
  // The hub's and the steering's fields read every frame.
  KeptField<engine::ObjectRef> touchmanager_field_{"touchmanager"}, player_field_{"player"};
  KeptField<float> width_field_{"touchcontrolfield_width"}, base_offset_field_{"oldxdiff"};
  std::vector<Obstacle> obstacles_;
  uint64_t obstacles_frame_ = 0;
  float obstacles_z_ = 0.0f;  // where she was when the list was last used
  float lane_limit_ = 2.0f;
  std::vector<Footprint> ahead_;  // what the last plan saw ahead of her
  std::optional<WayOn> way_on_;   // the path's way on, kept for a few frames
  uint64_t way_on_frame_ = 0;
  float way_on_z_ = 0.0f;
  float heading_ = 0.0f;  // the heading the finger steers for
  uint64_t heading_frame_ = 0;

  bool finger_down_ = false;
  glm::vec2 finger_{0.0f};
  float finger_start_x_ = 0.0f;      // where this touch began
  float finger_base_offset_ = 0.0f;  // the steering's drag offset when this touch began
  std::optional<glm::vec2> release_next_frame_;
  int wait_frames_ = 0;
  uint64_t logged_in_frame_ = 0;
  bool choose_new_skin_ = false;
};

}  // namespace app
