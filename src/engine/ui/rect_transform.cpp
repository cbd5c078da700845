// Rect computation walks from the owning canvas down to the element, applying each
// RectTransform on the way; objects without one pass their parent's rect through unchanged.
#include "engine/ui/rect_transform.h"

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas.h"

namespace engine {

void RectTransform::visit_fields(FieldVisitor& visitor) {
  visitor.field("anchor_min", anchor_min);
  visitor.field("anchor_max", anchor_max);
  visitor.field("pivot", pivot);
  visitor.field("anchored_position", anchored_position);
  visitor.field("size_delta", size_delta);
}

Rect RectTransform::rect_in(const Rect& parent_rect) const {
  const glm::vec2 parent_size = parent_rect.size();
  const glm::vec2 anchor_low = parent_rect.min + anchor_min * parent_size;
  const glm::vec2 anchor_high = parent_rect.min + anchor_max * parent_size;
  const glm::vec2 size = (anchor_high - anchor_low) + size_delta;
  const glm::vec2 pivot_point = anchor_low + (anchor_high - anchor_low) * pivot + anchored_position;
  const glm::vec2 low = pivot_point - size * pivot;
  return Rect{low, low + size};
}

Rect container_rect(const GameObject& object) {
  // Chain from the object up to the root; the root-most canvas on it starts the walk down.
  std::vector<const GameObject*> chain;
  size_t canvas_index = SIZE_MAX;
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    if (t->object().get_component<Canvas>()) canvas_index = chain.size();
    chain.push_back(&t->object());
  }
  Rect rect;
  size_t start;
  if (canvas_index != SIZE_MAX) {
    rect = chain[canvas_index]->get_component<Canvas>()->canvas_rect();
    start = canvas_index;  // the canvas object's own RectTransform is driven by the canvas
  } else {
    rect = Rect{{0.0f, 0.0f}, object.scene().input().screen_size()};
    start = chain.size();
  }
  for (size_t i = start; i-- > 0;)
    if (auto* rt = chain[i]->get_component<RectTransform>()) rect = rt->rect_in(rect);
  return rect;
}

Rect RectTransform::canvas_space_rect() const { return container_rect(object()); }

glm::vec2 RectTransform::rect_size() const { return canvas_space_rect().size(); }

float RectTransform::scale_factor() const {
  const Canvas* canvas = owning_canvas(object());
  return canvas ? canvas->scale_factor() : 1.0f;
}

Rect RectTransform::world_rect() const {
  const Rect r = canvas_space_rect();
  const float s = scale_factor();
  return Rect{r.min * s, r.max * s};
}

glm::vec3 RectTransform::world_position() const {
  const Rect r = canvas_space_rect();
  const glm::vec2 p = (r.min + r.size() * pivot) * scale_factor();
  return {p.x, p.y, 0.0f};
}

glm::vec3 RectTransform::inverse_transform_point(glm::vec3 world) const {
  const float s = scale_factor();
  const glm::vec3 origin = world_position();
  return (world - origin) / s;
}

glm::vec3 RectTransform::transform_point(glm::vec3 local) const {
  return world_position() + local * scale_factor();
}

}  // namespace engine
