// A duckling on the course. It waits facing the mother duck until her box collider enters its
// sphere trigger, then joins her chain with a quack and follows the object ahead of it (her, or the duckling
// that joined just before) by replaying that object's recorded positions, one per physics step.
#pragma once

#include <cstdint>
#include <deque>
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class littleduckattached : public engine::Component {
 public:
  engine::ObjectRef player;    // the target: the mother duck, or after joining the duckling ahead
  int32_t followDistance = 0;  // moves only while the history holds more points than this
  float objectgap = 0.0f;      // ...and the target leads the oldest point by more than this along z
  bool follow = false;         // true once joined

  void fixed_update() override { Littleduckbehavior(); }
  void on_trigger_enter(engine::Collider& other) override;
  void visit_fields(engine::FieldVisitor& v) override;

  // The per-step behaviour: face the target; once joined, record its path and step along it.
  void Littleduckbehavior();

  // The position history, oldest first (not a scene field).
  const std::deque<glm::vec3>& stored_positions() const { return storedPositions; }

 private:
  std::deque<glm::vec3> storedPositions;
};

}  // namespace game
