// Camera fields and its left-handed view and projection.
#include "engine/render/camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/render_world.h"

namespace engine {

// Exposes the camera's settings by name, enters the camera in the scene's RenderWorld when it is
// created, and computes both matrices afresh from the current transform and fields on each call,
// so a changed field needs no notification.
void Camera::visit_fields(FieldVisitor& visitor) {
  visitor.field("field_of_view", field_of_view);
  visitor.field("near_clip", near_clip);
  visitor.field("far_clip", far_clip);
  visitor.field("draw_over_ui", draw_over_ui);
  visitor.field("culling_layer", culling_layer);
  visitor.field("clear_color", clear_color);
}

void Camera::on_created() {
  if (object().is_template()) return;
  RenderWorld& world = scene().extension<RenderWorld>();
  world.add(world.cameras, object().ref(), this);
}

glm::mat4 Camera::view_matrix() const {
  const Transform& t = transform();
  const glm::vec3 forward = t.forward(), up = t.up();
  const glm::vec3 eye =
      t.position() + t.right() * view_offset.x + up * view_offset.y + forward * view_offset.z;
  // Turning up about forward tilts the picture without moving the point looked at; a roll of
  // exactly 0 skips the quaternion.
  const glm::vec3 rolled_up = view_roll == 0.0f ? up : glm::angleAxis(glm::radians(view_roll), forward) * up;
  return glm::lookAtLH(eye, eye + forward, rolled_up);
}

glm::mat4 Camera::projection_matrix(float aspect) const {
  // Keep the frustum valid whatever a scene file says.
  const float fov = std::clamp(field_of_view, 1.0f, 179.0f);
  const float near = std::max(near_clip, 1e-3f);
  // Equal planes would divide by zero in the projection, so far stays at least 1% beyond near:
  // near 0 and far 0 become 0.001 and 0.00101.
  const float far = std::max(far_clip, near * 1.01f);
  return glm::perspectiveLH_NO(glm::radians(fov), std::max(aspect, 1e-3f), near, far);
}

}  // namespace engine
