// Canvas scaling: the scale is 2^lerp(log2(width ratio), log2(height ratio), match), so a screen
// with the reference aspect ratio scales exactly by its size ratio and other aspect ratios
// fall between matching the width and matching the height.
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/ui_layout.h"

namespace engine {

void Canvas::visit_fields(FieldVisitor& visitor) {
  visitor.field("reference_resolution", reference_resolution);
  visitor.field("match_width_or_height", match_width_or_height);
  visitor.field("sort_order", sort_order);
}

void Canvas::on_created() { register_canvas(*this); }

float canvas_scale_factor(glm::vec2 reference_resolution, glm::vec2 screen_size, float match) {
  if (!(reference_resolution.x > 0 && reference_resolution.y > 0 && screen_size.x > 0 && screen_size.y > 0))
    return 1.0f;
  const float t = std::clamp(match, 0.0f, 1.0f);
  const float log_width = std::log2(screen_size.x / reference_resolution.x);
  const float log_height = std::log2(screen_size.y / reference_resolution.y);
  return std::exp2(log_width + (log_height - log_width) * t);
}

float Canvas::scale_factor() const {
  return canvas_scale_factor(reference_resolution, scene().input().screen_size(), match_width_or_height);
}

Rect Canvas::canvas_rect() const {
  const glm::vec2 screen = scene().input().screen_size();
  return Rect{{0.0f, 0.0f}, screen / scale_factor()};
}

Canvas* owning_canvas(const GameObject& object) {
  Canvas* found = nullptr;
  for (const Transform* t = &object.transform(); t; t = t->parent())
    if (auto* canvas = t->object().get_component<Canvas>()) found = canvas;
  return found;
}

}  // namespace engine
