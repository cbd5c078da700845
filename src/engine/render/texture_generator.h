// Our own generator of the textures the game names as "generated:<name>": eleven duck skins
// (skin0..skin10, each a distinct colour and pattern), a duck in each skin for the store
// (skinicon0..skinicon10), the coin face, the UI icons (icon_coin, icon_duck, icon_trophy,
// icon_hand, icon_star), the effects' soft white shapes (fx_ring, fx_edge_glow) and plain white.
// Pure CPU code, so it runs and is tested without a GL context.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/image.h"

namespace engine {

constexpr int kDuckSkinCount = 11;

// The image for a generated texture name (without the "generated:" prefix), or nothing when the
// generator does not know the name.
std::optional<RgbaImage> generate_texture(std::string_view name);

// Every name generate_texture() knows.
std::vector<std::string> generated_texture_names();

// The texture shown in place of one that cannot be found: a magenta and white checkerboard.
RgbaImage missing_texture_image();

}  // namespace engine
