// Follow camera: eases towards a point behind, right of and above the mother duck at every
// physics step. Its rotation is left as the scene gives it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace game {

class camera : public engine::Component {
 public:
  float y_offset = 0.0f;       // the target height is y_offset + 4.64997, whatever the duck's height
  engine::ObjectRef player;    // the mother duck
  float smoothSpeed = 0.001f;  // fraction of the remaining distance covered per physics step

  void fixed_update() override;
  void visit_fields(engine::FieldVisitor& v) override;
};

}  // namespace game
