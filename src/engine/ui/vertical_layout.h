// Stacks the active children that carry a RectTransform from top to bottom inside the padding,
// in child order, with `spacing` between them. Each child is anchored to the top-left corner
// and keeps its own height; with control_child_width it takes the full inner width. With
// fit_height the layout's own height is set to fit the children. Runs in the layout stage
// (frame step 8) and in force_update_canvases().
// child_alignment: "upper_left|upper_center|upper_right|middle_*|lower_*".
#pragma once

#include <glm/vec4.hpp>
#include <string>

#include "engine/core/component.h"

namespace engine {

class VerticalLayout : public Component {
 public:
  float spacing = 0.0f;
  glm::vec4 padding{0.0f};  // left, right, top, bottom
  std::string child_alignment = "upper_center";
  bool control_child_width = false;
  bool fit_height = false;

  void visit_fields(FieldVisitor& visitor) override;

  // Places the children now (their own sizes must be final: nested layouts go first).
  void arrange();
};

}  // namespace engine
