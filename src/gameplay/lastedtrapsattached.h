// A lasting trap: when the mother duck runs into its trigger the run is over (the hub's
// GameOver), with a splash, and the game-over panel says what it was (gameover_text). It keeps
// no state, so a duck drifting into another one ends the run again.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class lastedtrapsattached : public engine::Component {
 public:
  engine::ObjectRef player;       // the mother duck, set by the trap slot
  engine::ObjectRef gamemanager;  // the hub's object, set by the trap slot
  std::string gameover_text;      // what the game-over panel says ended the run; empty: its own text

  void on_trigger_enter(engine::Collider& other) override;
  void visit_fields(engine::FieldVisitor& v) override;
};

}  // namespace game
