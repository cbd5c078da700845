// The UI's fonts: DejaVu Sans and DejaVu Sans Bold, with Symbola's emoji merged in, baked into
// the ImGui font atlas at a few pixel sizes, so that any label is drawn from a bake at or just
// above its on-screen size (scaling down stays crisp; only sizes above the largest bake are
// scaled up).
#pragma once

#include <array>

struct ImFont;
struct ImFontAtlas;

namespace engine {

class UiFonts {
 public:
  static constexpr std::array<float, 3> kBakedSizes{22.0f, 44.0f, 88.0f};

  // Adds the fonts to the empty atlas and builds it (its font files are released afterwards).
  // Missing font files fall back to ImGui's built-in font, or to no emoji, and are reported once.
  void load(ImFontAtlas& atlas);
  // The bake to draw `pixel_size` text with; `wide_script` (letters past Latin-1 in the text:
  // Latin Extended-A, Greek, Cyrillic) limits the choice to the bakes that hold them.
  ImFont* pick(bool bold, float pixel_size, bool wide_script = false) const;

 private:
  std::array<ImFont*, kBakedSizes.size()> regular_{};
  std::array<ImFont*, kBakedSizes.size()> bold_{};
};

}  // namespace engine
