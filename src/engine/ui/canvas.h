// The root of a UI tree. It maps its reference resolution (portrait 1080x1920 by default) onto
// the screen with one uniform scale factor, blending between matching the width and matching
// the height (on a log scale, so doubling one and halving the other cancel out).
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/ui/rect.h"

namespace engine {

class Canvas : public Component {
 public:
  glm::vec2 reference_resolution{1080.0f, 1920.0f};
  float match_width_or_height = 0.5f;  // 0: match width, 1: match height
  int32_t sort_order = 0;              // higher draws later, on top, and wins hit-tests

  void visit_fields(FieldVisitor& visitor) override;
  void on_created() override;

  // Screen pixels per reference unit for the scene's current screen size.
  float scale_factor() const;
  // The canvas's own rectangle in reference units: the whole screen, origin bottom-left.
  Rect canvas_rect() const;
};

// Screen pixels per reference unit. Degenerate sizes (zero or negative, a minimised window)
// give 1 so that nothing divides by zero; `match` is clamped to 0..1.
float canvas_scale_factor(glm::vec2 reference_resolution, glm::vec2 screen_size, float match);

// The Canvas that lays out `object`: the root-most Canvas among the object and its parents, or
// nullptr when it is not under one. A Canvas inside another canvas's tree is a plain rect.
Canvas* owning_canvas(const GameObject& object);

}  // namespace engine
