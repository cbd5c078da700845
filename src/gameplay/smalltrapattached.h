// A small trap: when the mother duck runs into its trigger it knocks the phone with a light haptic
// impact and a bonk (and the effects show the knock), and the run goes on. It keeps no state, so every new
// entry knocks again.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class smalltrapattached : public engine::Component {
 public:
  engine::ObjectRef player;  // the mother duck, set by the trap slot that created the trap

  void on_trigger_enter(engine::Collider& other) override;
  void visit_fields(engine::FieldVisitor& v) override;

  // Plain vibration of the phone. Offered as an operation; nothing in the game calls it.
  void blank();
};

}  // namespace game
