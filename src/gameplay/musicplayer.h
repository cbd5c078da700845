// The music: the calm loop while the menus are up, the livelier one during a run (while the
// steering object is active, as a run is told apart everywhere). It asks the sound service only
// when the choice changes.
#pragma once

#include <optional>

#include "engine/audio/sound_ids.h"
#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class musicplayer : public engine::Component {
 public:
  engine::ObjectRef steering;  // the steering object: a run is on while it is active

  void update() override;
  void visit_fields(engine::FieldVisitor& v) override;

 private:
  std::optional<engine::audio::MusicId> playing_;
};

}  // namespace game
