// The look of the world around the objects: the sky gradient drawn behind everything (horizon
// colour at eye level to the top colour overhead), linear distance fog and the ambient light.
// The renderer uses the first active, enabled one; without any, these defaults apply.
#pragma once

#include "engine/core/component.h"

namespace engine {

class Environment : public Component {
 public:
  Color sky_top{0.36f, 0.64f, 0.95f, 1.0f};
  Color sky_horizon{0.80f, 0.92f, 1.0f, 1.0f};
  Color fog_color{0.80f, 0.92f, 1.0f, 1.0f};
  float fog_start = 40.0f;
  float fog_end = 160.0f;
  Color ambient{0.45f, 0.48f, 0.55f, 1.0f};

  void visit_fields(FieldVisitor& visitor) override;
  void on_created() override;
};

}  // namespace engine
