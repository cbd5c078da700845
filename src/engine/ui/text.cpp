// Text label fields and alignment names.
#include "engine/ui/text.h"

#include <spdlog/spdlog.h>

#include "engine/core/game_object.h"

namespace engine {

// Lists a label's fields for visitors and turns its two alignment names into factors for placing
// the text in its rect.
void Text::visit_fields(FieldVisitor& visitor) {
  visitor.field("text", text);
  visitor.field("color", color);
  visitor.field("font_size", font_size);
  visitor.field("alignment", alignment);
  visitor.field("vertical_alignment", vertical_alignment);
  visitor.field("bold", bold);
  visitor.field("wrap", wrap);
  visitor.field("ellipsis", ellipsis);
  visitor.field("outline", outline);
  visitor.field("outline_color", outline_color);
}

float Text::horizontal_factor() const {
  if (alignment == "left") return 0.0f;
  if (alignment == "center") return 0.5f;
  if (alignment == "right") return 1.0f;
  // One flag serves all Text objects, so only the first unknown name is logged and later ones fall
  // back silently.
  static bool reported = false;
  if (!reported) {
    reported = true;
    spdlog::warn("Text on '{}': unknown alignment '{}' (left, center or right), using left", object().name(),
                 alignment);
  }
  return 0.0f;
}

// Measured upward, while draw_text works downward and takes one minus this as the share of spare
// height above the text: with 80 pixels spare, top leaves 0 above, middle 40 and bottom 80.
float Text::vertical_factor() const {
  if (vertical_alignment == "top") return 1.0f;
  if (vertical_alignment == "middle") return 0.5f;
  if (vertical_alignment == "bottom") return 0.0f;
  static bool reported = false;
  if (!reported) {
    reported = true;
    spdlog::warn("Text on '{}': unknown vertical_alignment '{}' (top, middle or bottom), using top",
                 object().name(), vertical_alignment);
  }
  return 1.0f;
}

}  // namespace engine
