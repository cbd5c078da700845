// Font baking. Glyph ranges: Latin (with Latin Extended-A), Greek, Cyrillic and the punctuation
// and symbols that labels use, the largest bake Latin-1 only; oversampling is reduced on the
// large bakes, where it no longer shows, to keep the atlas small.
#include "engine/ui/ui_fonts.h"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <filesystem>

namespace engine {
namespace {

constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The large bake holds Latin-1 only (titles and numbers); other letters scale up from the middle one.
const ImWchar kLatinRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1
    0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
    0x20AC, 0x20AC,  // euro
    0x2190, 0x2193,  // arrows
    0x2605, 0x2606,  // stars
    0x2713, 0x2717,  // check marks, crosses
    0,
};
const ImWchar kWideRanges[] = {
    0x0020, 0x017F,  // Basic Latin, Latin-1, Latin Extended-A
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
    0x20AC, 0x20AC,  // euro
    0x2190, 0x2193,  // arrows
    0x2605, 0x2606,  // stars
    0x2713, 0x2717,  // check marks, crosses
    0,
};

ImFont* add_font(ImFontAtlas& atlas, const char* path, float size) {
  ImFontConfig config;
  config.OversampleH = size <= 40.0f ? 2 : 1;
  config.OversampleV = 1;
  config.PixelSnapH = size > 40.0f;
  return atlas.AddFontFromFileTTF(path, size, &config,
                                  size >= UiFonts::kBakedSizes.back() ? kLatinRanges : kWideRanges);
}

}  // namespace

void UiFonts::load(ImFontAtlas& atlas) {
  const bool have_regular = std::filesystem::exists(kRegularPath);
  const bool have_bold = std::filesystem::exists(kBoldPath);
  if (!have_regular || !have_bold)
    spdlog::warn("UI font missing ({}): using the built-in font", !have_regular ? kRegularPath : kBoldPath);
  ImFont* fallback = (!have_regular || !have_bold) ? atlas.AddFontDefault() : nullptr;
  for (size_t i = 0; i < kBakedSizes.size(); ++i) {
    regular_[i] = have_regular ? add_font(atlas, kRegularPath, kBakedSizes[i]) : fallback;
    bold_[i] = have_bold ? add_font(atlas, kBoldPath, kBakedSizes[i]) : regular_[i];
  }
}

ImFont* UiFonts::pick(bool bold, float pixel_size, bool wide_script) const {
  const auto& fonts = bold ? bold_ : regular_;
  const size_t usable = wide_script ? kBakedSizes.size() - 1 : kBakedSizes.size();
  for (size_t i = 0; i < usable; ++i)
    if (kBakedSizes[i] >= pixel_size * 0.92f) return fonts[i];
  return fonts[usable - 1];
}

}  // namespace engine
