// Decoration: a duck at rest on the water, bobbing gently and turning slowly to and fro about
// the pose she started in (the chosen duck on the main menu). Game time drives it, so it stands
// still while the game is paused.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace game {

class idlebob : public engine::Component {
 public:
  float bob_height = 0.05f;    // units up and down from the start position
  float bob_period = 2.4f;     // seconds for one bob
  float turn_degrees = 25.0f;  // the largest turn either way about +y
  float turn_period = 7.0f;    // seconds for one turn there and back
  float rock_degrees = 4.0f;   // the roll from side to side, in step with the bob

  void start() override;
  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;

 private:
  glm::vec3 rest_position_{0.0f};
  glm::quat rest_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace game
