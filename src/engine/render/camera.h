// A perspective camera. The view is left-handed (lookAtLH/perspectiveLH): looking along the
// camera's +z, +x is screen right and +y screen up. The renderer draws the world with the first
// active, enabled camera whose draw_over_ui is false, and after the UI every camera marked
// draw_over_ui (its culling_layer only, over a cleared depth buffer).
// view_offset and view_roll move the drawn view only (a screen shake): the object's transform,
// which game code moves, stays as it is.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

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
  // Not scene fields: the drawn view's displacement along the camera's own right, up and
  // forward axes (world units), and its roll about the forward axis (degrees).
  glm::vec3 view_offset{0.0f};
  float view_roll = 0.0f;

  // The view as drawn: the transform's, displaced by view_offset and view_roll.
  glm::mat4 view_matrix() const;
  glm::mat4 projection_matrix(float aspect) const;

  void visit_fields(FieldVisitor& visitor) override;
  void on_created() override;
};

}  // namespace engine
