// Scrolling: drags and wheel notches move the content rect, then it is clamped to cover the
// viewport along the scrolling axes. The glide after a drag follows the finger's recent speed
// and decays exponentially; a write to the content's position by anyone else stops it.
#include "engine/ui/scroll_view.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// Scrolls by adding to the content's anchored_position and then calling clamp_content, which pulls
// it back to the viewport's edges. During a drag, drag_by also collects the movement in
// drag_accumulated_, and advance_glide turns that into velocity_ once per call; after end_drag the
// same method spends the velocity. last_written_ records where this code left the content, so a
// different value reveals an outside write.
void ScrollView::visit_fields(FieldVisitor& visitor) {
  visitor.field("content", content);
  visitor.field("viewport", viewport);
  visitor.field("vertical", vertical);
  visitor.field("horizontal", horizontal);
  visitor.field("scroll_sensitivity", scroll_sensitivity);
  visitor.field("inertia", inertia);
  visitor.field("deceleration_rate", deceleration_rate);
  visitor.field("scrollbar", scrollbar);
}

RectTransform* ScrollView::content_rect() const {
  GameObject* holder = content.get();
  return holder ? holder->get_component<RectTransform>() : nullptr;
}

GameObject* ScrollView::viewport_object() const {
  GameObject* holder = viewport.get();
  return holder ? holder : &object();
}

RectTransform* ScrollView::viewport_rect() const { return viewport_object()->get_component<RectTransform>(); }

void ScrollView::drag_by(glm::vec2 screen_delta) {
  RectTransform* rect = content_rect();
  if (!rect) return;
  glm::vec2 delta = screen_delta / rect->scale_factor();
  if (!horizontal) delta.x = 0.0f;
  if (!vertical) delta.y = 0.0f;
  rect->anchored_position += delta;
  drag_accumulated_ += delta;
  clamp_content();
}

void ScrollView::scroll_wheel(glm::vec2 notches) {
  RectTransform* rect = content_rect();
  if (!rect) return;
  // A plain vertical wheel scrolls a view that only scrolls sideways.
  if (horizontal && !vertical && notches.x == 0.0f) notches.x = -notches.y;
  glm::vec2 delta{horizontal ? -notches.x : 0.0f, vertical ? -notches.y : 0.0f};
  rect->anchored_position += delta * scroll_sensitivity;
  velocity_ = glm::vec2(0.0f);
  clamp_content();
}

void ScrollView::clamp_content() {
  RectTransform* rect = content_rect();
  if (!rect) return;
  const Rect box = rect->canvas_space_rect();
  const Rect view = container_rect(*viewport_object());
  glm::vec2 offset{0.0f};
  if (vertical) {
    // With y up, a view of 0..100 and a box of -150..50 give an offset of +50, closing the gap at
    // the top; a box of 20..220 gives -20, closing the one at the bottom.
    if (box.size().y < view.size().y || box.max.y < view.max.y)
      offset.y = view.max.y - box.max.y;  // short content sticks to the top
    else if (box.min.y > view.min.y)
      offset.y = view.min.y - box.min.y;
  }
  if (horizontal) {
    if (box.size().x < view.size().x || box.min.x > view.min.x)
      offset.x = view.min.x - box.min.x;  // short content sticks to the left
    else if (box.max.x < view.max.x)
      offset.x = view.max.x - box.max.x;
  }
  // A correction means an edge was hit, so the glide ends on that axis only.
  if (offset.x != 0.0f) velocity_.x = 0.0f;
  if (offset.y != 0.0f) velocity_.y = 0.0f;
  rect->anchored_position += offset;
  last_written_ = rect->anchored_position;
  has_last_written_ = true;
}

void ScrollView::begin_drag() {
  dragging_ = true;
  velocity_ = glm::vec2(0.0f);
  drag_accumulated_ = glm::vec2(0.0f);
}

void ScrollView::end_drag() {
  dragging_ = false;
  if (!inertia) velocity_ = glm::vec2(0.0f);
}

void ScrollView::advance_glide(float delta_time) {
  RectTransform* rect = content_rect();
  if (!rect) return;
  if (has_last_written_ && rect->anchored_position != last_written_) velocity_ = glm::vec2(0.0f);
  if (dragging_) {
    if (delta_time > 0.0f) {
      const glm::vec2 recent = drag_accumulated_ / delta_time;
      // Smooths the speed: at 0.02 s per frame the weight is 0.2, so a steady 600 units per second
      // reads 120, then 216. A finger held still lets it fade before release.
      velocity_ += (recent - velocity_) * std::min(1.0f, delta_time * 10.0f);
    }
    drag_accumulated_ = glm::vec2(0.0f);
  } else if (velocity_ != glm::vec2(0.0f)) {
    // Raising the rate to the elapsed time makes the decay independent of frame rate: at 0.135, a
    // speed of 1000 is 135 after one second, in however many steps.
    velocity_ *= std::pow(std::clamp(deceleration_rate, 0.0f, 1.0f), delta_time);
    if (glm::length(velocity_) < 1.0f) velocity_ = glm::vec2(0.0f);
    rect->anchored_position += velocity_ * delta_time;
    clamp_content();
  }
  // Takes over an outside write as the new reference, so it stops the glide once and is not
  // clamped here.
  last_written_ = rect->anchored_position;
  has_last_written_ = true;
}

}  // namespace engine
