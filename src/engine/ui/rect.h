// An axis-aligned rectangle in UI space: screen pixels (origin bottom-left, y up) or a canvas's
// reference units, depending on who made it. Used for layout, hit-testing and clipping.
#pragma once

#include <algorithm>
#include <glm/vec2.hpp>

namespace engine {

struct Rect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};

  // Edges count as inside, so a tap on the border of a button still hits it.
  bool contains(glm::vec2 point) const {
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
  }
  glm::vec2 size() const { return max - min; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  bool empty() const { return max.x <= min.x || max.y <= min.y; }
  // The overlap of both; empty (max <= min) when they do not overlap.
  Rect intersect(const Rect& other) const {
    Rect r{{std::max(min.x, other.min.x), std::max(min.y, other.min.y)},
           {std::min(max.x, other.max.x), std::min(max.y, other.max.y)}};
    r.max = {std::max(r.max.x, r.min.x), std::max(r.max.y, r.min.y)};
    return r;
  }
};

}  // namespace engine
