// The mother duck's driver: a forward push along her own +z at every physics step, so the heading
// that the steering sets decides where she swims. Also holds the chain of ducklings that joined her.
// Relies on a Rigidbody on the same object (set in the scene).
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class player : public engine::Component {
 public:
  float speed = 0.0f;                          // forward velocity gained per second of physics time
  std::vector<engine::ObjectRef> LittleDucks;  // joined ducklings, in the order they joined

  void start() override;
  void fixed_update() override;
  void visit_fields(engine::FieldVisitor& v) override;
};

}  // namespace game
