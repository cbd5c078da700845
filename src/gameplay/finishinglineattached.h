// The finish line (a scene object that serves every run). When the mother duck reaches it the
// level is cleared, her box collider is switched off so nothing on the course reacts to her any
// more, and a coin burst pops one coin per duckling under the clear-level panel's placeholder,
// the first at once and the others 0.2 s apart. A fanfare greets the finish, a clink each coin;
// the effects are told of the finish and of each coin (feedback_events.h).
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class finishinglineattached : public engine::Component {
 public:
  engine::ObjectRef player;                          // the mother duck
  engine::ObjectRef gamemanager;                     // the hub's object
  engine::ObjectRef clearlevelpanel_popcoin_prefab;  // coin template, copied once per coin
  engine::ObjectRef popcoin_placeholder;             // where coins appear; each becomes its child
  int32_t i = 0;                                     // coins popped in the current burst

  void on_trigger_enter(engine::Collider& other) override;
  // Ends the burst once it has popped one coin per duckling.
  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;

  // Pops one coin; run by the component's own repeating schedule.
  void Popcoin();
};

}  // namespace game
