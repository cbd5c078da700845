// A scrolling viewport over a content rect. Dragging inside the viewport or the wheel over it
// moves content's anchored_position along the enabled axes, clamped so that content covers the
// viewport (content smaller than the viewport is pinned to its top / left). After a drag the
// content glides on with decaying speed. Code may set content's anchored_position directly
// (jumping to a row); such a write is kept as written and stops any glide.
// Children of the viewport are clipped to it, for drawing and hit-testing.
// The scroll bar is only drawn: it takes no touches.
#pragma once

#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/object_ref.h"

namespace engine {

class RectTransform;

class ScrollView : public Component {
 public:
  ObjectRef content;
  ObjectRef viewport;  // unset: this object
  bool vertical = true;
  bool horizontal = false;
  float scroll_sensitivity = 60.0f;  // reference units per wheel notch
  bool inertia = true;
  float deceleration_rate = 0.135f;  // share of the glide speed left after one second
  bool scrollbar = true;             // a thin bar at the viewport's right edge while content overflows

  void visit_fields(FieldVisitor& visitor) override;

  RectTransform* content_rect() const;
  RectTransform* viewport_rect() const;
  GameObject* viewport_object() const;

  // Moves the content by a screen-pixel delta along the enabled axes, then clamps.
  void drag_by(glm::vec2 screen_delta);
  // Wheel notches (y > 0: away from the user, shows what is above).
  void scroll_wheel(glm::vec2 notches);
  // Pulls the content back so that it covers the viewport.
  void clamp_content();

  // UiSystem bookkeeping: drag start/end and the per-frame glide.
  void begin_drag();
  void end_drag();
  void advance_glide(float delta_time);
  bool dragging() const { return dragging_; }
  glm::vec2 glide_velocity() const { return velocity_; }

 private:
  bool dragging_ = false;
  glm::vec2 velocity_{0.0f};          // reference units per second
  glm::vec2 drag_accumulated_{0.0f};  // movement since the last glide sample
  glm::vec2 last_written_{0.0f};      // anchored_position as this view last left it
  bool has_last_written_ = false;
};

}  // namespace engine
