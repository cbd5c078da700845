// Placement of a UI element inside its parent's rectangle, with the usual anchors-and-pivot
// meaning: the anchors are fractions of the parent rect; size_delta is the size beyond the
// anchors' span; anchored_position moves the pivot away from its anchor reference point.
// Everything is computed on demand from the fields, so a write is visible at once; layout
// components (VerticalLayout) write these fields during the layout stage.
// Local space: reference units of the canvas, origin at this rect's pivot. World: screen pixels.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/ui/rect.h"

namespace engine {

class RectTransform : public Component {
 public:
  glm::vec2 anchor_min{0.5f, 0.5f};
  glm::vec2 anchor_max{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchored_position{0.0f, 0.0f};
  glm::vec2 size_delta{100.0f, 100.0f};

  void visit_fields(FieldVisitor& visitor) override;

  // This element's rectangle, given its parent's rectangle, both in the same units.
  Rect rect_in(const Rect& parent_rect) const;

  // Size in reference units.
  glm::vec2 rect_size() const;
  // Screen position of the pivot (z is 0).
  glm::vec3 world_position() const;
  // Screen rectangle in pixels.
  Rect world_rect() const;
  // Screen pixels per reference unit (the owning canvas's scale; 1 outside a canvas).
  float scale_factor() const;
  // World (screen pixels) to local (reference units relative to the pivot) and back.
  glm::vec3 inverse_transform_point(glm::vec3 world) const;
  glm::vec3 transform_point(glm::vec3 local) const;

  // Rectangle in the owning canvas's reference units (origin at the canvas's bottom-left).
  Rect canvas_space_rect() const;
};

// The rectangle that children of `object` are placed in, in canvas reference units: its own
// RectTransform's rect, the canvas rect for a canvas root, or its parent's for a plain object.
Rect container_rect(const GameObject& object);

}  // namespace engine
