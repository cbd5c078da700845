// A text label: UTF-8 text drawn with the UI font (DejaVu Sans, or Sans Bold) inside its
// RectTransform. Lines break at '\n' and, with wrap, at word boundaries to fit the width;
// text that does not fit overflows the rect rather than being cut.
// alignment: "left" | "center" | "right"; vertical_alignment: "top" | "middle" | "bottom".
#pragma once

#include <string>

#include "engine/core/component.h"

namespace engine {

class Text : public Component {
 public:
  std::string text;
  Color color{0.2f, 0.2f, 0.2f, 1.0f};
  float font_size = 48.0f;  // reference pixels (line height)
  std::string alignment = "center";
  std::string vertical_alignment = "middle";
  bool bold = false;
  bool wrap = false;
  // Lines wider than the rect end in "…" instead of running past it (long player names).
  bool ellipsis = false;
  // Optional outline around the glyphs for labels over busy backgrounds: reference pixels,
  // 0 for none.
  float outline = 0.0f;
  Color outline_color{0.0f, 0.0f, 0.0f, 0.6f};

  void visit_fields(FieldVisitor& visitor) override;

  // 0, 0.5 or 1 along x (left, center, right) and y (bottom, middle, top); unknown names fall
  // back to left / top and are reported once.
  float horizontal_factor() const;
  float vertical_factor() const;
};

}  // namespace engine
