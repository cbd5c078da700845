// Stacking children top to bottom. Each child is re-anchored to the top-left corner of the
// layout's rect, which makes its place independent of the layout's height; heights are read
// before re-anchoring so that a child stretched by its anchors keeps the size it had.
#include "engine/ui/vertical_layout.h"

#include <spdlog/spdlog.h>

#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

// Arranging runs in two passes. The first collects the participating children with their current
// sizes; the second, once the total height is known, writes anchors, size and position back to
// each. Between them the layout may resize its own rect, and child_alignment becomes two fractions
// that say how much of the spare width and height goes before a child. No positions are kept
// between calls, so a changed field or child shows at the next arrange().
struct Alignment {
  float x;  // 0 left, 0.5 center, 1 right
  float y;  // 0 upper, 0.5 middle, 1 lower
};

// Splits at the first underscore, so "lower_right" gives {1, 1}. A name without one, such as
// "middle", has an empty column and falls back on both axes.
Alignment parse_alignment(const VerticalLayout& layout) {
  const std::string& name = layout.child_alignment;
  Alignment a{0.5f, 0.0f};
  const size_t split = name.find('_');
  const std::string row = name.substr(0, split);
  const std::string column = split == std::string::npos ? std::string() : name.substr(split + 1);
  bool known = true;
  if (row == "upper")
    a.y = 0.0f;
  else if (row == "middle")
    a.y = 0.5f;
  else if (row == "lower")
    a.y = 1.0f;
  else
    known = false;
  if (column == "left")
    a.x = 0.0f;
  else if (column == "center")
    a.x = 0.5f;
  else if (column == "right")
    a.x = 1.0f;
  else
    known = false;
  if (!known) {
    // One flag serves all layouts, so a bad name met on every pass logs a single line.
    static bool reported = false;
    if (!reported) {
      reported = true;
      spdlog::warn("VerticalLayout on '{}': unknown child_alignment '{}', using upper_center",
                   layout.object().name(), name);
    }
    return {0.5f, 0.0f};
  }
  return a;
}

}  // namespace

void VerticalLayout::visit_fields(FieldVisitor& visitor) {
  visitor.field("spacing", spacing);
  visitor.field("padding", padding);
  visitor.field("child_alignment", child_alignment);
  visitor.field("control_child_width", control_child_width);
  visitor.field("fit_height", fit_height);
}

void VerticalLayout::arrange() {
  struct Entry {
    RectTransform* rect;
    glm::vec2 size;
  };
  std::vector<Entry> entries;
  for (Transform* child : transform().children()) {
    GameObject& child_object = child->object();
    if (!child_object.active_self() || child_object.is_being_destroyed()) continue;
    if (auto* rect = child_object.get_component<RectTransform>())
      entries.push_back({rect, rect->rect_size()});
  }

  const float pad_left = padding.x, pad_right = padding.y, pad_top = padding.z, pad_bottom = padding.w;
  float total = 0.0f;
  for (const Entry& e : entries) total += e.size.y;
  // The empty check also keeps the unsigned size() - 1 from wrapping.
  if (!entries.empty()) total += spacing * static_cast<float>(entries.size() - 1);

  Rect own = container_rect(object());
  if (fit_height) {
    if (auto* self = object().get_component<RectTransform>()) {
      // Adds the difference, because anchors may supply part of the height. Three children of 40
      // with spacing 10 and padding 5 + 5 need 150; a rect of 100 grows by 50.
      self->size_delta.y += (total + pad_top + pad_bottom) - own.size().y;
      own = container_rect(object());
    }
  }

  const Alignment align = parse_alignment(*this);
  const float inner_width = own.size().x - pad_left - pad_right;
  const float free_height = own.size().y - pad_top - pad_bottom - total;
  // Content taller than the rect starts at the top padding and runs out below.
  float y = pad_top + (free_height > 0.0f ? free_height * align.y : 0.0f);
  for (Entry& e : entries) {
    if (control_child_width) e.size.x = inner_width;
    const float x = pad_left + (inner_width - e.size.x) * align.x;
    RectTransform& r = *e.rect;
    r.anchor_min = r.anchor_max = glm::vec2(0.0f, 1.0f);
    r.size_delta = e.size;
    // y counts downwards but anchored positions count upwards, hence the minus. With y 30, height
    // 40 and pivot 0.5 the result is -50.
    r.anchored_position = {x + r.pivot.x * e.size.x, -(y + (1.0f - r.pivot.y) * e.size.y)};
    y += e.size.y + spacing;
  }
}

}  // namespace engine
