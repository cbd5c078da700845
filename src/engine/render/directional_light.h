// The sun: one directional light that shines along its object's +z. The renderer uses the first
// active, enabled one; without any, the scene is lit by the environment's ambient only.
#pragma once

#include "engine/core/component.h"

namespace engine {

class DirectionalLight : public Component {
 public:
  Color color{1.0f, 0.97f, 0.9f, 1.0f};
  float intensity = 1.0f;

  void visit_fields(FieldVisitor& visitor) override;
  void on_created() override;
};

}  // namespace engine
