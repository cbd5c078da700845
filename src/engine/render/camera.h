// A perspective camera. The view is left-handed (lookAtLH/perspectiveLH): looking along the
// camera's +z, +x is screen right and +y screen up. The renderer draws the world with the first
// active, enabled camera whose draw_over_ui is false, and after the UI every camera marked
// draw_over_ui (its culling_layer only, over a cleared depth buffer).
#pragma once

#include <glm/mat4x4.hpp>

#include "engine/core/component.h"

namespace engine {

class Camera : public Component {
 public:
  float field_of_view = 60.0f;  // vertical, degrees
  float near_clip = 0.1f;
  float far_clip = 400.0f;
  bool draw_over_ui = false;
  int32_t culling_layer = 0;                  // draws the renderers whose layer equals it
  Color clear_color{0.0f, 0.0f, 0.0f, 1.0f};  // kept for scene files; the sky comes from Environment

  glm::mat4 view_matrix() const;
  glm::mat4 projection_matrix(float aspect) const;

  void visit_fields(FieldVisitor& visitor) override;
  void on_created() override;
};

}  // namespace engine
